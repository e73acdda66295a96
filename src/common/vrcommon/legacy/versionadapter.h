#pragma once

/// The base of an object that offers the Interface of one version on top of the Target of another.
///
/// An adapter that serves several versions is a template with the operations of them all, none of
/// them marked `override`: each instance overrides those that its Interface has, and is abstract
/// if it misses one.
template <class Interface, class Target>
class CVersionAdapter : public Interface {
public:
    using Interface_t = Interface;
    using Target_t = Target;

    explicit CVersionAdapter(Target& target) : m_target(target) {}
    virtual ~CVersionAdapter() = default;

protected:
    Target& m_target;
};
