#version 450
// The streaming driver's conversion of one layer into the encoded frame: each eye's whole view,
// resampled, and its foveation inset at source resolution, as BT.709 luma ("ps_main") or chroma
// ("ps_main_chroma", with PS_MAIN_CHROMA defined) of the sRGB-encoded colour.
//
// PRECODE, where given, is the frame layout (0: four tiles in a column, 1: a 2 x 2 grid, else
// two eyes); without it the layout comes from the constants.
//
// Built with WHOLE_VIEW_PART or INSET_PART, the program draws only that part of an eye's half,
// the whole view or the primary layer's inset, and samples it as the part's pixels are sampled
// by the program without either: the software driver runs both sides of a branch for every
// pixel, so a draw of one part that holds the other's sampling pays for both. For the same
// reason the inset part draws the foveation marker only when built with INSET_MARKER, the program
// that the driver chooses while the flags ask for the marker.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "encodeconstants.glsl"

layout(TEXTURE(0)) uniform texture2D layerTexture;
layout(SAMPLER(0)) uniform sampler bilinear;

layout(location = 0) in vec3 uvw;
layout(location = 0) out vec4 color;

#ifdef PS_MAIN_CHROMA
const float k_flSampleScale = 2.0;
#else
const float k_flSampleScale = 1.0;
#endif

const uint k_unMarkerFlag = 256u;
const uint k_unSmoothingFlag = 512u;

int FrameLayout() {
#ifdef PRECODE
    return int(PRECODE);
#else
    return int(g_unused + 0.5);
#endif
}

vec2 IntoBounds(vec2 point) {
    return mix(g_uvAppSubmittedMinMax.xy, g_uvAppSubmittedMinMax.zw, point);
}

// The cubic of B = 0, C = 0.5 at a distance of x kernel units.
float CatmullRomWeight(float x) {
    x = abs(x);
    float near = (1.5 * x - 2.5) * x * x + 1.0;
    float far = ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return x < 1.0 ? near : (x < 2.0 ? far : 0.0);
}

// The Catmull-Rom filter's radius in texels at a point of the layer's texture: wide enough for
// the footprint of a pixel, so that a picture shrunk in the frame does not alias. Taken for every
// pixel, outside any branch, so that a quad's derivatives always see its four pixels.
float FilterRadius(vec2 uv) {
    vec2 size = vec2(textureSize(sampler2D(layerTexture, bilinear), 0));
    vec2 dx = dFdxFine(uv * size) * k_flSampleScale;
    vec2 dy = dFdyFine(uv * size) * k_flSampleScale;
    return sqrt(max(1.0, 0.5 * (dot(dx, dx) + dot(dy, dy))));
}

// A 5 x 5 isotropic Catmull-Rom filter of the radius around the nearest texel centre. Each tap
// lies on a texel centre, where the linear sampler returns the texel itself: it is read as one.
// The taps' columns and rows, clamped to the texture, and their squared distances from the point
// across and down are each worked out once, so that a tap costs its weight and its read alone.
vec4 CatmullRom(vec2 uv, float radius) {
    ivec2 size = textureSize(sampler2D(layerTexture, bilinear), 0);
    vec2 texel = uv * vec2(size) - 0.5;
    vec2 centre = floor(texel + 0.5);
    float perRadius = 1.0 / radius;
    ivec2 columns[5];
    ivec2 rows[5];
    vec2 squares[5];
    for (int i = 0; i < 5; ++i) {
        vec2 tap = centre + vec2(i - 2);
        vec2 distance = tap - texel;
        squares[i] = distance * distance;
        ivec2 at = clamp(ivec2(tap), ivec2(0), size - 1);
        columns[i] = ivec2(at.x, 0);
        rows[i] = ivec2(0, at.y);
    }
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            float weight = CatmullRomWeight(sqrt(squares[x].x + squares[y].y) * perRadius);
            sum += weight * texelFetch(sampler2D(layerTexture, bilinear), columns[x] + rows[y], 0);
            weights += weight;
        }
    }
    return sum / weights;
}

// Where this pixel of an inset lies in the layer's texture.
vec2 InsetPoint(int nLayout) {
    vec2 pixel = floor(gl_FragCoord.xy) * k_flSampleScale;
    // Eye 1's inset lies below eye 0's, and in the grid also to the left of its whole view.
    float flShift = g_RBSize.y * 0.5 * step(0.5, g_nEye);
    pixel -= flShift * vec2(float(nLayout == 1), 1.0);
    return IntoBounds((pixel + g_CenterAreaOffsetXY) / g_GameSubmittedSizeXY);
}

// The foveation marker over an inset's pixel, drawn only where the flags ask for it.
vec4 Marker(vec4 colour) {
    uint flags = uint(g_extraFlags + 0.5);
    if (!PerFragment((flags & k_unMarkerFlag) != 0u))
        return colour;
    vec2 d = abs(uvw.xy - vec2(0.5, 0.75)) * vec2(1.0, 2.0);
    float r = length(d);
    float rings = clamp(sin(400.0 * r + 0.1) * 0.5 + 0.5 - 30.0 * r, 0.0, 1.0);
    float frame = max(d.x, d.y) > 0.48 ? 1.0 : 0.0;
    float weight = max(frame, rings * float((flags & k_unSmoothingFlag) == 0u));
    return mix(colour, vec4(1.0), weight);
}

// One filter and one direct load for every pixel, whichever way it is sampled: the software
// driver runs both sides of a branch for every pixel, so each call site costs the whole frame.
vec4 FoveatedSample() {
    int nLayout = FrameLayout();
    vec2 uv = uvw.xy;
    bool bInset = false;
    if (PerFragment(nLayout == 0)) {
        bInset = uv.y >= 0.5;
        uv.y *= 2.0;
    } else if (PerFragment(nLayout == 1)) {
        bInset = uv.x >= 0.5;
        uv.x *= 2.0;
    }
#if defined(INSET_PART)
    vec2 size = vec2(textureSize(sampler2D(layerTexture, bilinear), 0));
    vec4 texel =
        texelFetch(sampler2D(layerTexture, bilinear), ivec2(InsetPoint(nLayout) * size + 0.1), 0);
#ifdef INSET_MARKER
    return Marker(texel);
#else
    return texel;
#endif
#elif defined(WHOLE_VIEW_PART)
    vec2 whole = IntoBounds(vec2(uv.x, 1.0 - uv.y));
    return CatmullRom(whole, FilterRadius(whole)) * g_nonFovealColor;
#else
    vec2 whole = IntoBounds(vec2(uv.x, 1.0 - uv.y));
    vec2 inset = InsetPoint(nLayout);
    float wholeRadius = FilterRadius(whole);
    float insetRadius = FilterRadius(inset);
    bool bDirect = bInset && PerFragment(g_bDirectFoveatedSample > 0.0);
    vec4 sampled = vec4(0.0);
    if (bDirect) {
        vec2 size = vec2(textureSize(sampler2D(layerTexture, bilinear), 0));
        ivec2 texel = ivec2(inset * size + 0.1);
        sampled = Marker(texelFetch(sampler2D(layerTexture, bilinear), texel, 0));
    } else {
        sampled = CatmullRom(bInset ? inset : whole, bInset ? insetRadius : wholeRadius);
        if (!bInset)
            sampled *= g_nonFovealColor;
    }
    return sampled;
#endif
}

vec3 EncodeSrgb(vec3 light) {
    return mix(1.055 * pow(light, vec3(1.0 / 2.4)) - 0.055, 12.92 * light,
               lessThanEqual(light, vec3(0.0031308)));
}

void main() {
    vec4 sampled = FoveatedSample();
    vec3 rgb = EncodeSrgb(max(sampled.rgb, vec3(0.0)));
    float y = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
#ifdef PS_MAIN_CHROMA
    float cb = (rgb.b - y) * 0.5389092476826902 + 512.0 / 1023.0;
    float cr = (rgb.r - y) * 0.63500127000254 + 512.0 / 1023.0;
    color = vec4(clamp(vec2(cb, cr), 0.0, 1.0), 0.0, sampled.a);
#else
    color = vec4(clamp(y, 0.0, 1.0), 0.0, 0.0, sampled.a);
#endif
}
