// A host implementation of the colour maths of the copies for the browser, in double precision,
// for the tests to check the shader's results against.

#ifndef SRC_VORN_NATIVE_COPY_FOR_BROWSER_REFERENCE_H_
#define SRC_VORN_NATIVE_COPY_FOR_BROWSER_REFERENCE_H_

#include <array>
#include <cmath>
#include <cstdint>

#include "vorn/native/copy_texture_for_browser_helper.h"

namespace vorn::native::testing_utils {

// The colour maths of the steps, in double precision.
inline std::array<double, 4> ReferenceTransform(std::array<double, 4> color,
                                                uint32_t steps,
                                                const float* matrix,
                                                const float* decode,
                                                const float* encode,
                                                const GammaTransferParams& srgb) {
    // Mirrors the curve for negative values: the sign is taken off, the magnitude goes through the
    // linear part below D or the power part from D up, and the sign is put back. With the sRGB
    // values D = 0.04045 and C = 1 / 12.92, -0.02 gives about -0.00155.
    auto gamma = [](double v, double G, double A, double B, double C, double D, double E,
                    double F) {
        double sign = v < 0 ? -1 : (v > 0 ? 1 : 0);
        double a = std::fabs(v);
        return a < D ? sign * (C * a + F) : sign * (std::pow(A * a + B, G) + E);
    };
    // Changes the captured colour in place, red, green and blue only; p must hold G, A, B, C, D,
    // E, F in that order.
    auto apply = [&](const float* p) {
        for (int i = 0; i < 3; ++i) {
            color[i] = gamma(color[i], p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        }
    };
    // Zero alpha skips the division, which would give infinities or NaN.
    if ((steps & kUnpremultiplyStep) && color[3] != 0) {
        for (int i = 0; i < 3; ++i) {
            color[i] /= color[3];
        }
    }
    if (steps & kDecodeToLinearStep) {
        apply(decode);
    }
    if (steps & kConvertToDstGamutStep) {
        // The sums go to a separate array because every row needs all three unconverted channels.
        std::array<double, 3> converted = {};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The matrix is nine packed floats in column-major order, without the padding that
                // the uniform has.
                converted[row] += matrix[column * 3 + row] * color[column];
            }
        }
        for (int i = 0; i < 3; ++i) {
            color[i] = converted[i];
        }
    }
    if (steps & kEncodeToGammaStep) {
        apply(encode);
    }
    if (steps & kPremultiplyStep) {
        for (int i = 0; i < 3; ++i) {
            color[i] *= color[3];
        }
    }
    if (steps & kDecodeForSrgbDstFormat) {
        const float p[7] = {srgb.G, srgb.A, srgb.B, srgb.C, srgb.D, srgb.E, srgb.F};
        apply(p);
    }
    // Comes last, so the steps above see the alpha that was passed in.
    if (steps & kClearSrcAlphaToOne) {
        color[3] = 1;
    }
    return color;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_COPY_FOR_BROWSER_REFERENCE_H_
