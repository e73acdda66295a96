/*
 * Computes reference answers for the pose prediction tests: three successive states become 36
 * inputs, the recurrent network turns those into 225 outputs, and each group of nine outputs moves
 * a state one step on. Network_t keeps its memory between calls, so it must be stepped once for
 * each new state, in order.
 */
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

/// The predictor once more, in doubles, with loops and matrices, sharing no code with the real one.
namespace plain {

using Values_t = std::vector<double>;
using Matrix_t = std::array<std::array<double, 3>, 3>;

/// Large enough to drive the gates well beyond their linear range, with small corrections out.
inline std::vector<float> MakeWeights() {
    // The sum over the Dense calls in Step, each taking rows times inputs plus rows: 37888 for the
    // 36 inputs, 263168 for each of three calls on 256 values, then 65792 and 57825.
    constexpr size_t k_unCount = 951009;
    constexpr size_t k_unLastLayer = 225 * 257;
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> distribution(-0.3f, 0.3f);
    std::vector<float> weights(k_unCount);
    for (size_t i = 0; i < k_unCount; ++i)
        weights[i] = distribution(generator) * (i < k_unCount - k_unLastLayer ? 1 : 0.02f);
    return weights;
}

struct Network_t {
    Values_t Step(Values_t x) {
        // Back to the first weight; each Dense call reads on from where the last one stopped, so
        // the order of the calls is the layout of the weights.
        pflNext = weights.data();
        for (int nLayer = 0; nLayer < 2; ++nLayer) {
            const Values_t a = Dense(1024, x);
            const Values_t b = Dense(1024, h[nLayer]);
            // Rows 0 to 255 gate what is new, 256 to 511 what is kept, 512 to 767 are the new
            // content and 768 to 1023 gate the output. b comes from h as the step before left it.
            const auto Sigmoid = [&](int n) { return 1 / (1 + std::exp(-a[n] - b[n])); };
            for (int i = 0; i < 256; ++i) {
                c[nLayer][i] = Sigmoid(256 + i) * c[nLayer][i] +
                               Sigmoid(i) * std::tanh(a[512 + i] + b[512 + i]);
                h[nLayer][i] = Sigmoid(768 + i) * std::tanh(c[nLayer][i]);
            }
            x = h[nLayer];
        }
        x = Dense(256, x);
        for (double& t : x)
            t = 0.5 * t * (1 + std::tanh(0.7978846 * (t + 0.044715 * t * t * t)));
        return Dense(225, x);
    }

    Values_t Dense(size_t unRows, const Values_t& x) {
        Values_t y(unRows);
        for (double& flSum : y) {
            for (const double flInput : x)
                flSum += *pflNext++ * flInput;
        }
        for (double& flSum : y)
            flSum += *pflNext++;
        return y;
    }

    std::vector<float> weights = MakeWeights();
    const float* pflNext = nullptr;
    Values_t h[2] = {Values_t(256), Values_t(256)};
    Values_t c[2] = {Values_t(256), Values_t(256)};
};

/// a times b, or times the inverse of b.
inline Matrix_t Multiply(const Matrix_t& a, const Matrix_t& b, bool bInverse = false) {
    Matrix_t product{};
    for (int n = 0; n < 27; ++n) {
        const int i = n / 9, j = n / 3 % 3, k = n % 3;
        // The transpose serves as the inverse, which holds only for rotations. n = 14, for
        // example, gives i = 1, j = 1, k = 2.
        product[i][j] += a[i][k] * (bInverse ? b[j][k] : b[k][j]);
    }
    return product;
}

/// About the vector, by as many radians as it is long times the factor.
inline Matrix_t Rotation(const float (&w)[3], double flFactor) {
    // The vector must not be zero, as the axis comes from dividing by its length.
    const double flLength = std::hypot(w[0], w[1], w[2]);
    const double x = w[0] / flLength, y = w[1] / flLength, z = w[2] / flLength;
    const double s = std::sin(flLength * flFactor), c = std::cos(flLength * flFactor), t = 1 - c;
    return {{{c + t * x * x, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, c + t * y * y, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, c + t * z * z}}};
}

/// From one group of nine outputs.
inline Matrix_t Correction(const double* o) {
    // The outputs are offsets from the first two columns of the identity, so nine zeros give no
    // turn. The first column is scaled to length one, the second loses its part along the first,
    // and their cross product is the third.
    const double flLength = std::hypot(o[3] + 1, o[5], o[7]);
    const double x[] = {(o[3] + 1) / flLength, o[5] / flLength, o[7] / flLength};
    const double flAlong = x[0] * o[4] + x[1] * (o[6] + 1) + x[2] * o[8];
    const double y[] = {o[4] - flAlong * x[0], o[6] + 1 - flAlong * x[1], o[8] - flAlong * x[2]};
    const double flY = std::hypot(y[0], y[1], y[2]);
    Matrix_t m;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        m[i] = {x[i], y[i] / flY, (x[j] * y[k] - x[k] * y[j]) / flY};
    }
    return m;
}

/// A device at a grid step.
struct State_t {
    std::array<double, 3> position;
    Matrix_t rotation;
    std::array<double, 3> stepDisplacement;
    Matrix_t stepRotation;
};

/// From three successive states.
inline Values_t Inputs(const State_t& a, const State_t& b, const State_t& c) {
    Values_t inputs(36);
    const Matrix_t turn = Multiply(c.rotation, b.rotation, true);
    const Matrix_t turnChange = Multiply(turn, Multiply(b.rotation, a.rotation, true), true);
    const Matrix_t stepChange = Multiply(c.stepRotation, b.stepRotation, true);
    for (int i = 0; i < 3; ++i) {
        inputs[i] = c.position[i] - b.position[i];
        inputs[3 + i] = c.position[i] - 2 * b.position[i] + a.position[i];
        inputs[18 + i] = c.stepDisplacement[i];
        inputs[21 + i] = c.stepDisplacement[i] - b.stepDisplacement[i];
    }
    for (int i = 0; i < 6; ++i) {
        // Only the first two columns of a rotation go in, row by row: i = 3 is row 1, column 1.
        inputs[6 + i] = turn[i / 2][i % 2];
        inputs[12 + i] = turnChange[i / 2][i % 2];
        inputs[24 + i] = c.stepRotation[i / 2][i % 2];
        inputs[30 + i] = stepChange[i / 2][i % 2];
    }
    return inputs;
}

/// One step on, with that group of nine outputs.
inline void Advance(State_t& state, const double* o) {
    // The step's own turn and displacement stay as they were, so each group corrects the same
    // measured motion.
    state.rotation = Multiply(Multiply(Correction(o), state.stepRotation), state.rotation);
    for (int i = 0; i < 3; ++i)
        state.position[i] += state.stepDisplacement[i] + o[i];
}

} // namespace plain
