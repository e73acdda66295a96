#include "trackhub/drivers/prediction/posepredictionnetwork.h"

#include "vrcore/files.h"
#include "vrcore/log.h"

#include <Eigen/Core>

#include <bit>
#include <sstream>

namespace {

static_assert(std::endian::native == std::endian::little, "The weights are read as they are");

constexpr int k_nInputs = std::tuple_size_v<CPosePredictionNetwork::Inputs_t>;
constexpr int k_nOutputs = std::tuple_size_v<CPosePredictionNetwork::Outputs_t>;
constexpr int k_nHidden = 256;

/// The order of an LSTM layer's rows, `k_nHidden` for each.
enum EGate { Gate_Input, Gate_Forget, Gate_Candidate, Gate_Output, Gate_Count };

template <int nSize>
using Vector_t = Eigen::Matrix<float, nSize, 1>;

template <class Array>
bool ReadArray(std::istream& file, Array& array) {
    if (!file.read(reinterpret_cast<char*>(array.data()), array.size() * sizeof(float))) {
        LogInfo("Failed to read matrix");
        return false;
    }
    if (array.hasNaN()) {
        LogInfo("Loaded weights matrix contains NaN!");
        return false;
    }
    return true;
}

template <int nRows, int nColumns>
struct DenseLayer_t {
    bool Read(std::istream& file) { return ReadArray(file, weights) && ReadArray(file, bias); }

    Vector_t<nRows> operator()(const Vector_t<nColumns>& input) const {
        Vector_t<nRows> output = bias;
        output.noalias() += weights * input;
        return output;
    }

    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> weights{nRows, nColumns};
    Vector_t<nRows> bias;
};

template <int nInputs>
struct LstmLayer_t {
    bool Read(std::istream& file) { return fromInput.Read(file) && fromHidden.Read(file); }

    void Reset() {
        hidden.setZero();
        cell.setZero();
    }

    const Vector_t<k_nHidden>& Step(const Vector_t<nInputs>& input) {
        const Vector_t<Gate_Count* k_nHidden> gates = fromInput(input) + fromHidden(hidden);
        const auto Gate = [&](EGate eGate) {
            return gates.segment<k_nHidden>(eGate * k_nHidden).array();
        };
        const auto Sigmoid = [&](EGate eGate) { return (1 + (-Gate(eGate)).exp()).inverse(); };

        cell =
            Sigmoid(Gate_Forget) * cell.array() + Sigmoid(Gate_Input) * Gate(Gate_Candidate).tanh();
        hidden = Sigmoid(Gate_Output) * cell.array().tanh();
        return hidden;
    }

    DenseLayer_t<Gate_Count * k_nHidden, nInputs> fromInput;
    DenseLayer_t<Gate_Count * k_nHidden, k_nHidden> fromHidden;
    Vector_t<k_nHidden> hidden;
    Vector_t<k_nHidden> cell;
};

Vector_t<k_nHidden> Gelu(const Vector_t<k_nHidden>& input) {
    const auto t = input.array();
    return 0.5f * t * (1 + (0.7978846f * (t + 0.044715f * t.cube())).tanh());
}

} // namespace

struct CPosePredictionNetwork::Layers_t {
    LstmLayer_t<k_nInputs> lower;
    LstmLayer_t<k_nHidden> upper;
    DenseLayer_t<k_nHidden, k_nHidden> head;
    DenseLayer_t<k_nOutputs, k_nHidden> output;
};

CPosePredictionNetwork::CPosePredictionNetwork() = default;
CPosePredictionNetwork::~CPosePredictionNetwork() = default;

bool CPosePredictionNetwork::LoadWeights(const std::string& sPath) {
    const std::optional<std::string> sWeights = ReadFileLimited(sPath, k_ulMaxDataFileBytes);
    if (!sWeights)
        return false;
    std::istringstream file(*sWeights, std::ios::binary);

    auto pLayers = std::make_unique<Layers_t>();
    if (!pLayers->lower.Read(file) || !pLayers->upper.Read(file) || !pLayers->head.Read(file) ||
        !pLayers->output.Read(file)) {
        LogInfo("Error: Failure reading weights from file: %s", sPath.c_str());
        return false;
    }
    m_pLayers = std::move(pLayers);
    ResetState();
    return true;
}

void CPosePredictionNetwork::ResetState() {
    if (m_pLayers) {
        m_pLayers->lower.Reset();
        m_pLayers->upper.Reset();
    }
}

void CPosePredictionNetwork::Step(const Inputs_t& inputs) {
    auto& [lower, upper, head, output] = *m_pLayers;
    const auto& hidden = upper.Step(lower.Step(Vector_t<k_nInputs>::Map(inputs.data())));
    Vector_t<k_nOutputs>::Map(m_outputs.data()) = output(Gelu(head(hidden)));
}
