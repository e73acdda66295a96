/*
 * Turns JSON into a tree of nodes and keeps the links between parents and children.
 * CreateNodeFromJson picks the class by its type name and calls Read, which calls
 * CreateNodeFromJson again for each child, so a tree is built depth first. Each parent owns its
 * children, while m_pParent only points back; AddChild and DetachFromParent change both sides
 * together.
 */
#include "scenemixer/scenegraph/nodes/node.h"

#include "scenemixer/scenegraph/nodes/modelnodes.h"
#include "scenemixer/scenegraph/nodes/panelnodes.h"
#include "scenemixer/scenegraph/nodes/playareanodes.h"
#include "scenemixer/scenegraph/nodes/properties.h"
#include "scenemixer/scenegraph/nodes/quadnodes.h"
#include "scenemixer/scenegraph/nodes/statenodes.h"
#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <utility>

namespace sg {

namespace {

struct NodeType_t {
    std::string_view svName;
    std::unique_ptr<INode> (*pCreate)();
};

// Makes one table row for each entry of SG_NODE_TYPES. The lambda captures nothing, so it converts
// to the plain function pointer that a constexpr table can hold.
#define SG_NODE_TYPE(Class, type)                                                                  \
    {type, []() -> std::unique_ptr<INode> { return std::make_unique<Class>(); }},
constexpr NodeType_t k_nodeTypes[] = {SG_NODE_TYPES(SG_NODE_TYPE)};
#undef SG_NODE_TYPE

/// The classes without a type are only built in code.
std::unique_ptr<INode> CreateNodeOfType(const Json::Value& json) {
    // No type at all gives an empty node that can still group children, whereas a type that is
    // empty or not a string gives none.
    if (!JsonHasMember(json, "type"))
        return std::make_unique<CEmpty>();
    const Json::Value& type = JsonMember(json, "type");
    if (!type.isString() || type.asString().empty())
        return nullptr;
    const auto pType = std::ranges::find(k_nodeTypes, type.asString(), &NodeType_t::svName);
    return pType != std::end(k_nodeTypes) ? pType->pCreate() : nullptr;
}

} // namespace

void INode::Read(const Json::Value& json) {
    const Json::Value& object = JsonMember(json, "properties");
    const CProperties properties(object);
    // Children and the class's own properties are read even if this object is missing; the node
    // then has no id and keeps the invalid SGID.
    if (object.isObject()) {
        properties.Typed("id", m_sId);
        VR_ASSERT_MSG(properties["sgid"].isUInt(), "Missing sgid: %s",
                      Json_ToStyledString(json).c_str());
        properties.Present("sgid", m_SGID);
        VR_ASSERT(m_SGID != vr::k_unInvalidSGID);
    }
    // A child that cannot be created is skipped with everything below it, and its siblings are
    // still read in order.
    for (const Json::Value& child : JsonGetArray(json, "children")) {
        if (auto pChild = CreateNodeFromJson(child))
            AddChild(std::move(pChild));
    }
    ReadProperties(properties);
}

void INode::AddChild(std::unique_ptr<INode> element) {
    VR_ASSERT(element != nullptr);
    // The check repeats the assertion, so that a null child is never stored even where execution
    // continues past it.
    if (!element)
        return;
    VR_ASSERT_MSG(element->m_pParent == nullptr,
                  "It shouldn't be possible to add a child twice because of move semantics");
    element->m_pParent = this;
    m_vecChildren.push_back(std::move(element));
}

// Hands ownership to the caller, so the node is destroyed if the result is dropped. Null for a
// node without a parent, such as a root.
std::unique_ptr<INode> INode::DetachFromParent() {
    INode* const parent = std::exchange(m_pParent, nullptr);
    VR_ASSERT(parent != nullptr);
    if (!parent)
        return nullptr;
    const auto it = std::ranges::find(parent->m_vecChildren, this, &std::unique_ptr<INode>::get);
    if (it == parent->m_vecChildren.end())
        return nullptr;
    // Has to be moved out before the erase, which would otherwise destroy this node while its own
    // method runs.
    std::unique_ptr<INode> pSelf = std::move(*it);
    parent->m_vecChildren.erase(it);
    return pSelf;
}

std::unique_ptr<INode> CreateNodeFromJson(const Json::Value& json) {
    std::unique_ptr<INode> pNode = json.isObject() ? CreateNodeOfType(json) : nullptr;
    if (pNode)
        pNode->Read(json);
    return pNode;
}

uint32_t NextSGID() {
    auto* pAppCore = vr_internal::AppCoreInternal();
    VR_ASSERT_MSG(pAppCore, "No client runtime to draw scene-graph ids from");
    // Without the client runtime every caller gets the same invalid id, which does not tell nodes
    // apart.
    return pAppCore ? pAppCore->NextSceneGraphId() : vr::k_unInvalidSGID;
}

} // namespace sg
