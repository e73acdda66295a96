#pragma once

#include <atomic>

/// The object behind an interface, as CacheLatestInterfaces found it.
template <class Interface>
inline std::atomic<void*> g_pLatest = nullptr;

template <class Interface>
Interface& Latest() {
    return *static_cast<Interface*>(g_pLatest<Interface>.load(std::memory_order_acquire));
}

template <auto Method>
struct Forwarder_t;

template <class Interface, class Result, class... Arguments,
          Result (Interface::*Method)(Arguments...)>
struct Forwarder_t<Method> {
    static Result Call(Arguments... arguments) {
        return (Latest<Interface>().*Method)(arguments...);
    }
};

/// The plain function that calls this method of the latest object.
template <auto Method>
inline constexpr auto Forward = &Forwarder_t<Method>::Call;
