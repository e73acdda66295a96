#pragma once

#include <array>
#include <memory>
#include <string>

/// The learned predictor: two LSTM layers and a head of two dense ones. Each step reads 4 ms of a
/// device's motion and gives corrections to constant velocity for the next 25 such steps.
class CPosePredictionNetwork {
public:
    using Inputs_t = std::array<float, 36>;
    using Outputs_t = std::array<float, 225>;

    CPosePredictionNetwork();
    ~CPosePredictionNetwork();

    /// The file is nothing but floats. For each LSTM layer: input weights and bias, then recurrent
    /// weights and bias; then weights and bias of each head layer. Matrices go row by row.
    bool LoadWeights(const std::string& sPath);

    /// Forgets the motion so far. The outputs stay.
    void ResetState();

    /// Only after the weights have loaded.
    void Step(const Inputs_t& inputs);

    /// Of the last step; zero before the first.
    const Outputs_t& GetOutputs() const { return m_outputs; }

private:
    struct Layers_t;

    std::unique_ptr<Layers_t> m_pLayers; ///< Null without weights.
    Outputs_t m_outputs{};
};
