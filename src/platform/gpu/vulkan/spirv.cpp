/*
 * Walks a SPIR-V module once to learn which inputs, outputs and resources a shader uses, and
 * renumbers its resource bindings on the way. ReflectAndRelocate checks the header and cuts the
 * words into instructions, from which CReflector::Read gathers in one map what it learns of the
 * ids. Finish judges the map only after the last instruction, since a variable's decorations, type
 * and uses stand in different places. Bindings are rewritten in the caller's words during the
 * walk, so the code is changed even if Finish then reports a problem.
 */
#include "gpu/vulkan/spirv.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace gpu {
namespace {

constexpr uint32_t k_unMagic = 0x07230203;
constexpr uint32_t k_unNewestVersion = 0x00010500;
constexpr size_t k_unHeaderWords = 5;
constexpr uint32_t k_unMainName = 0x6e69616d;
constexpr uint32_t k_unBindingsPerStage = 64;
constexpr uint32_t k_unLocations = 32;

enum EOp : uint32_t {
    Op_EntryPoint = 15,
    Op_TypeInt = 21,
    Op_TypeImage = 25,
    Op_TypeSampler = 26,
    Op_TypeStruct = 30,
    Op_TypePointer = 32,
    Op_FunctionEnd = 56,
    Op_FunctionCall = 57,
    Op_Variable = 59,
    Op_ImageTexelPointer = 60,
    Op_Load = 61,
    Op_CopyMemory = 63,
    Op_AccessChain = 65,
    Op_InBoundsAccessChain = 66,
    Op_Decorate = 71,
    Op_CopyObject = 83,
};
enum EDecoration : uint32_t { Decoration_Location = 30, Decoration_Binding = 33, Decoration_Set };
enum EStorageClass : uint32_t {
    Storage_UniformConstant = 0,
    Storage_Input = 1,
    Storage_Uniform = 2,
    Storage_Output = 3,
    Storage_PushConstant = 9,
    Storage_Buffer = 12,
};
constexpr uint32_t k_executionModels[k_unShaderStages] = {0, 4, 5};

struct SlotRange_t {
    uint32_t unFirstBinding;
    uint32_t unCount;
};
/// By ESlotKind.
constexpr SlotRange_t k_slotRanges[] = {
    {k_unFirstConstantBufferBinding, k_unConstantBufferSlots},
    {k_unFirstTextureBinding, k_unTextureSlots},
    {k_unFirstSamplerBinding, k_unSamplerSlots},
    {k_unFirstUnorderedAccessBinding, k_unUnorderedAccessSlots},
};

/// What is known of one id: a type, or a variable.
struct Id_t {
    uint32_t unOp = 0;
    uint32_t unType = 0; ///< Of a variable, of what a pointer points to, or of an image's texels.
    uint32_t unStorageClass = 0;
    uint32_t unSet = 0;
    std::optional<uint32_t> unBinding;
    std::optional<uint32_t> unLocation;
    bool bUsed = false;
    bool bArray = false;
    bool bMultisampled = false;
    bool bStorageImage = false;
};

class CReflector {
public:
    explicit CReflector(EShaderStage eStage) : m_eStage(eStage) {}

    void Read(uint32_t unOp, std::span<uint32_t> words);
    const char* Finish(ShaderInterface_t& interface);

private:
    void Decorate(std::span<uint32_t> words);
    const char* AddSlot(const Id_t& variable, ShaderInterface_t& interface);
    uint32_t Relocate(uint32_t unBinding) const {
        return unBinding + (m_eStage == EShaderStage::Pixel ? k_unBindingsPerStage : 0);
    }

    const EShaderStage m_eStage;
    // AddSlot's lookups may insert while Finish iterates and references are held; std::map keeps
    // iterators and references valid through that.
    std::map<uint32_t, Id_t> m_ids;
    bool m_bHasEntryPoint = false;
    uint32_t m_unLastOp = 0;
};

void CReflector::Read(uint32_t unOp, std::span<uint32_t> words) {
    std::array<uint32_t, 8> operands{}; // Those that a damaged instruction lacks read as zero.
    std::copy_n(words.begin(), std::min(words.size(), operands.size()), operands.begin());
    // Sets only the opcode, since decorations come before declarations in a module and have
    // already filled other fields of the entry.
    const auto declare = [&](uint32_t unId) -> Id_t& {
        m_ids[unId].unOp = unOp;
        return m_ids[unId];
    };
    m_unLastOp = unOp;

    switch (unOp) {
    case Op_EntryPoint:
        // A module may have several entry points, hence the |=. The zero word ends the string, so
        // that a longer name beginning with "main" does not match.
        m_bHasEntryPoint |= operands[0] == k_executionModels[static_cast<size_t>(m_eStage)] &&
                            operands[2] == k_unMainName && operands[3] == 0;
        break;
    case Op_Decorate:
        // Gets the words themselves, not the copy, because it writes to them.
        Decorate(words);
        break;
    case Op_TypeInt:
    case Op_TypeSampler:
    case Op_TypeStruct:
        declare(operands[0]);
        break;
    case Op_TypeImage: {
        const auto [unId, unTexel, unDim, unDepth, unArray, unMS, unSampled, unFormat] = operands;
        Id_t& image = declare(unId);
        image.unType = unTexel;
        image.bArray = unArray != 0;
        image.bMultisampled = unMS != 0;
        image.bStorageImage = unSampled == 2;
        break;
    }
    case Op_TypePointer:
        declare(operands[0]).unType = operands[2];
        break;
    case Op_Variable:
        declare(operands[1]).unType = operands[0];
        m_ids[operands[1]].unStorageClass = operands[2];
        break;
    case Op_Load:
    case Op_AccessChain:
    case Op_InBoundsAccessChain:
    case Op_ImageTexelPointer:
    case Op_CopyObject:
        // In all five, the pointer or object that is used comes third, after the result's type and
        // id.
        m_ids[operands[2]].bUsed = true;
        break;
    case Op_CopyMemory:
    case Op_FunctionCall:
        // A pointer can stand in any argument, so all words are marked; Finish looks only at
        // entries that are variables.
        for (const uint32_t unId : words)
            m_ids[unId].bUsed = true;
        break;
    }
}

void CReflector::Decorate(std::span<uint32_t> words) {
    if (words.size() < 3)
        return;
    Id_t& target = m_ids[words[0]];
    uint32_t& unValue = words[2];
    // For a binding, the module gets the moved number and the map keeps the old one: a pixel
    // shader's 3 becomes 67 in the code and stays 3 in unBinding. A second pass over the same
    // words would move them again.
    if (words[1] == Decoration_Location)
        target.unLocation = unValue;
    else if (words[1] == Decoration_Set)
        target.unSet = unValue;
    else if (words[1] == Decoration_Binding)
        target.unBinding = std::exchange(unValue, Relocate(unValue));
}

const char* CReflector::AddSlot(const Id_t& variable, ShaderInterface_t& interface) {
    const Id_t& type = m_ids[m_ids[variable.unType].unType];
    // A type that Read does not record, such as an array of resources or a combined image and
    // sampler, has opcode 0 here and ends in the refusal.
    ESlotKind eKind;
    if (type.unOp == Op_TypeStruct && variable.unStorageClass == Storage_Uniform)
        eKind = ESlotKind::ConstantBuffer;
    else if (type.unOp == Op_TypeSampler)
        eKind = ESlotKind::Sampler;
    else if (type.unOp == Op_TypeImage && !type.bStorageImage)
        eKind = ESlotKind::Texture;
    else if (type.unOp == Op_TypeImage && m_eStage == EShaderStage::Compute)
        eKind = ESlotKind::UnorderedAccess;
    else
        return "it uses a kind of resource that has no slots";

    const SlotRange_t& range = k_slotRanges[static_cast<size_t>(eKind)];
    // The subtraction is unsigned, so a binding below the range wraps to a huge number and fails
    // the same test as one above it.
    if (variable.unSet != 0 || !variable.unBinding ||
        *variable.unBinding - range.unFirstBinding >= range.unCount)
        return "a resource's set or binding is not one of its kind";
    const uint32_t unBinding = Relocate(*variable.unBinding);
    if (std::ranges::count(interface.slots, unBinding, &ShaderSlot_t::unBinding))
        return "it uses one binding for two resources";

    // Constant buffers and samplers have no texel type; their lookup is of id 0, which valid code
    // does not declare, and gives false.
    interface.slots.push_back({m_eStage, eKind, *variable.unBinding - range.unFirstBinding,
                               unBinding, type.bArray, type.bMultisampled,
                               m_ids[type.unType].unOp == Op_TypeInt});
    return nullptr;
}

const char* CReflector::Finish(ShaderInterface_t& interface) {
    // Catches code that ends exactly between two instructions, which the word counts cannot show.
    if (m_unLastOp != Op_FunctionEnd)
        return "it is cut short";
    if (!m_bHasEntryPoint)
        return "it has no entry point \"main\" for this stage";

    for (const auto& [unId, id] : m_ids) {
        if (id.unOp != Op_Variable)
            continue;
        // Location 3 gives 0x8. Built-ins have no location and, like locations past 31, give no
        // bit; shifting by 32 or more would be undefined.
        const uint32_t unLocationBit =
            id.unLocation.value_or(k_unLocations) < k_unLocations ? 1u << *id.unLocation : 0;
        switch (id.unStorageClass) {
        case Storage_Input:
            interface.unInputs |= unLocationBit;
            break;
        case Storage_Output:
            interface.unOutputs |= unLocationBit;
            break;
        case Storage_UniformConstant:
        case Storage_Uniform:
        case Storage_PushConstant:
        case Storage_Buffer:
            // A resource that is declared but not used takes no slot and is not checked.
            if (const char* pchProblem = id.bUsed ? AddSlot(id, interface) : nullptr)
                return pchProblem;
        }
    }
    return nullptr;
}

} // namespace

const char* ReflectAndRelocate(EShaderStage eStage, std::span<uint32_t> code,
                               ShaderInterface_t& interface) {
    if (code.size() < k_unHeaderWords || code[0] != k_unMagic || code[1] > k_unNewestVersion)
        return "it is not SPIR-V for Vulkan 1.2";

    CReflector reflector(eStage);
    for (std::span rest = code.subspan(k_unHeaderWords); !rest.empty();) {
        // The high half of an instruction's first word counts its words, itself included, and the
        // low half is the opcode: 0x0004003b is a variable with three operands. A count of zero
        // would keep the loop in place forever.
        const uint32_t unWords = rest.front() >> 16;
        if (unWords == 0 || unWords > rest.size())
            return "it is cut short";
        reflector.Read(rest.front() & 0xffff, rest.subspan(1, unWords - 1));
        rest = rest.subspan(unWords);
    }
    return reflector.Finish(interface);
}

} // namespace gpu
