#pragma once

#include "scenemixer/scenegraph/nodes/nodetypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vr {
inline constexpr uint32_t k_unInvalidSGID = 0;
}

namespace sg {

class CProperties;

/// A node of a scene graph. It owns its children. Nodes take no lock: a tree is complete before
/// the renderer gets it, and from then on only the render thread may change it.
class INode {
public:
    INode() = default;
    INode(const INode&) = delete;
    INode& operator=(const INode&) = delete;
    virtual ~INode() = default;

    virtual void Accept(ISGVisitor& visitor) = 0;
    /// Whether it is visited even while the state of tracking hides its part of the tree.
    virtual bool IgnoresTrackingStateVisibility() const { return false; }
    /// Takes the id, the children and the class's own properties from a node's JSON object.
    virtual void Read(const Json::Value& json);

    void AddChild(std::unique_ptr<INode> element);
    std::unique_ptr<INode> DetachFromParent();
    const std::vector<std::unique_ptr<INode>>& GetChildren() const { return m_vecChildren; }

    std::string m_sId; ///< By which other nodes, of any tree, refer to it.
    /// The key of what the renderer remembers about it, also when its tree is sent again.
    uint32_t m_SGID = vr::k_unInvalidSGID;
    bool m_bVisible = true;

protected:
    virtual void ReadProperties(const CProperties&) {}

private:
    INode* m_pParent = nullptr;
    std::vector<std::unique_ptr<INode>> m_vecChildren;
};

/// The base of the concrete classes.
template <class Node, class Base = INode>
class CNode : public Base {
public:
    void Accept(ISGVisitor& visitor) final { visitor.Visit(static_cast<Node&>(*this)); }
};

/// Null for what is no object, or has an unknown type. Such children are left out.
std::unique_ptr<INode> CreateNodeFromJson(const Json::Value& json);

uint32_t NextSGID();

/// For trees that are built in code: a node with an id that no other process has been given.
template <class Node>
std::unique_ptr<Node> CreateNode() {
    auto pNode = std::make_unique<Node>();
    pNode->m_SGID = NextSGID();
    return pNode;
}

} // namespace sg

inline std::string JoinScopedName(const std::string& sScope, const std::string& sName) {
    return sScope + "::" + sName;
}
