#pragma once

#include "vrcommon/registry/interfaceregistry.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <functional>

/// Stands in for every latest object. Each operation is recorded and answers 0, unless a test has
/// given it a body. The objects are bare tables of functions, so they need no line per operation.
class RecordingLatest : public testing::Test {
protected:
    static constexpr size_t k_unMaxSlots = 96;

    struct Object_t {
        const void* const* pTable;
        std::array<const void*, k_unMaxSlots> table;
    };

    RecordingLatest();

    template <class Interface>
    static Interface& Get(const char* pchVersion) {
        return *static_cast<Interface*>(CreateRegisteredInterface(pchVersion));
    }

    /// Gives the operation a body for the rest of the test.
    template <auto Method, class Body>
    static void On(const char* pchVersion, Body body) {
        Replace<Method>(Get<Object_t>(pchVersion), Method, body);
    }

    /// Each as "IVRSystem:7".
    static inline std::vector<std::string> s_calls;

private:
    template <auto Method, class Interface, class Result, class... Arguments, class Body>
    static void Replace(Object_t& object, Result (Interface::*method)(Arguments...), Body body) {
        static std::function<Result(Arguments...)> s_body;
        s_body = body;
        // A pointer to a virtual method begins with its offset in the table, plus one.
        const size_t unSlot = std::bit_cast<std::array<size_t, 2>>(method)[0] / sizeof(void*);
        object.table[unSlot] = reinterpret_cast<const void*>(
            +[](void*, Arguments... arguments) { return s_body(arguments...); });
    }

    template <size_t Slot>
    static uint64_t Record(const void* pFirst, const void* pSecond);
};

#define ON(Interface, Method, ...) On<&vr::Interface::Method>(vr::Interface##_Version, __VA_ARGS__)
#define VERSION(Interface) Get<vr::Interface>(#Interface)
