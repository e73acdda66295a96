#ifndef AREALIGHTS_GLSL
#define AREALIGHTS_GLSL

// Light from rectangles, which shine from the side that their corners turn anticlockwise on.
// A diffuse surface takes the cosine's integral over the rectangle, which has a closed form from
// its edges. A glossy one takes the same integral over the rectangle seen through the inverse of
// a linear transform of directions, fitted once for each roughness and view angle so that the
// transformed cosine matches the surface's reflection: the lighting tables that
// resources/generators/ltc writes.

// The tables' grid, as the generator has it.
#define LTC_TABLE_SIZE 32.0
#define LTC_MIN_ROUGHNESS 0.05

// One edge's share of the cosine's integral about z, for corners of unit length.
float EdgeIntegral(vec3 a, vec3 b) {
    vec3 edge = cross(a, b);
    float edgeLength = length(edge);
    return edgeLength > 1e-6 ? acos(clamp(dot(a, b), -1.0, 1.0)) * edge.z / edgeLength : 0.0;
}

// A polygon's cosine integral, gathered edge by edge while the polygon is cut at the horizon
// z = 0. A software rasterizer runs arrays of corners slowly, so the cut is made without them:
// the polygon is convex, so its outline goes below the horizon at most once and comes back once,
// and the cut joins those two points.
struct HorizonCut {
    float sum;
    vec3 down; ///< Where the outline goes below the horizon.
    vec3 up;   ///< Where it comes back.
};

HorizonCut BeginHorizonCut() {
    // The same point twice, for a polygon that never goes below: a join of no length.
    return HorizonCut(0.0, vec3(0, 0, 1), vec3(0, 0, 1));
}

// The part of the edge from a to b that lies above the horizon, from one end to the other; both
// ends are one point where none does. Notes where the outline crosses the horizon.
void CutEdge(vec3 a, vec3 b, inout HorizonCut cut, out vec3 from, out vec3 to) {
    bool aAbove = a.z >= 0.0, bAbove = b.z >= 0.0;
    vec3 crossing = aAbove != bAbove ? mix(a, b, a.z / (a.z - b.z)) : a;
    from = aAbove ? a : crossing;
    to = bAbove ? b : crossing;
    cut.down = aAbove && !bAbove ? crossing : cut.down;
    cut.up = !aAbove && bAbove ? crossing : cut.up;
}

void AddEdge(vec3 a, vec3 b, inout HorizonCut cut) {
    vec3 from, to;
    CutEdge(a, b, cut, from, to);
    cut.sum += EdgeIntegral(normalize(from), normalize(to));
}

// The integral of the cosine about z over the part above the horizon, seen from the origin,
// divided by pi: 1 for the whole hemisphere.
float EndHorizonCut(HorizonCut cut) {
    float sum = cut.sum + EdgeIntegral(normalize(cut.down), normalize(cut.up));
    return max(-sum / (2.0 * 3.14159265), 0.0);
}

// That integral for the quadrilateral of these corners.
float ClampedCosineIntegral(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
    HorizonCut cut = BeginHorizonCut();
    AddEdge(p0, p1, cut);
    AddEdge(p1, p2, cut);
    AddEdge(p2, p3, cut);
    AddEdge(p3, p0, cut);
    return EndHorizonCut(cut);
}

// Cuts the quadrilateral at its own horizon, takes what is left through the transform, and
// gives the integral of that over the part above the horizon again.
float TransformedCosineIntegral(vec3 p0, vec3 p1, vec3 p2, vec3 p3, mat3 transform) {
    HorizonCut surface = BeginHorizonCut(), transformed = BeginHorizonCut();
    vec3 from, to;
    CutEdge(p0, p1, surface, from, to);
    AddEdge(transform * from, transform * to, transformed);
    CutEdge(p1, p2, surface, from, to);
    AddEdge(transform * from, transform * to, transformed);
    CutEdge(p2, p3, surface, from, to);
    AddEdge(transform * from, transform * to, transformed);
    CutEdge(p3, p0, surface, from, to);
    AddEdge(transform * from, transform * to, transformed);
    AddEdge(transform * surface.down, transform * surface.up, transformed);
    return EndHorizonCut(transformed);
}

// Axes across a normal.
mat3 FrameAbout(vec3 normal, vec3 towards) {
    vec3 across = towards - normal * dot(towards, normal);
    if (dot(across, across) < 1e-8)
        across = cross(abs(normal.x) < 0.9 ? vec3(1, 0, 0) : vec3(0, 1, 0), normal);
    vec3 tangent = normalize(across);
    return mat3(tangent, cross(normal, tangent), normal);
}

// Whether a light can reach a point at all: the point lies in front of it, and some of it above
// the point's horizon.
bool Faces(vec4 worldCorners[4], vec3 point, vec3 normal) {
    vec3 front = cross(worldCorners[1].xyz - worldCorners[0].xyz,
                       worldCorners[3].xyz - worldCorners[0].xyz);
    float highest = -1e30;
    for (int i = 0; i < 4; ++i)
        highest = max(highest, dot(worldCorners[i].xyz - point, normal));
    return dot(point - worldCorners[0].xyz, front) > 0.0 && highest > 0.0;
}

// The share of a light of radiance 1 that reaches a point with this normal.
float DiffuseShare(vec4 worldCorners[4], vec3 point, vec3 normal) {
    mat3 frame = FrameAbout(normal, vec3(0));
    vec3 p0 = (worldCorners[0].xyz - point) * frame, p1 = (worldCorners[1].xyz - point) * frame;
    vec3 p2 = (worldCorners[2].xyz - point) * frame, p3 = (worldCorners[3].xyz - point) * frame;
    return ClampedCosineIntegral(p0, p1, p2, p3);
}

// The fitted inverse transform and the reflection's magnitude and Fresnel share, for a
// roughness (GGX's alpha is its square) and the view's cosine.
struct GlossyLobe {
    vec4 inverse;  // Its entries xx, xz, zx and zz; yy is 1.
    vec2 moments;
};

GlossyLobe LookUpGlossyLobe(texture2D inverses, texture2D moments, sampler tableSampler,
                            float roughness, float viewCosine) {
    vec2 grid = vec2((roughness - LTC_MIN_ROUGHNESS) / (1.0 - LTC_MIN_ROUGHNESS),
                     sqrt(max(1.0 - viewCosine, 0.0)));
    vec2 coordinates = (clamp(grid, 0.0, 1.0) * (LTC_TABLE_SIZE - 1.0) + 0.5) / LTC_TABLE_SIZE;
    GlossyLobe lobe;
    lobe.inverse = textureLod(sampler2D(inverses, tableSampler), coordinates, 0.0);
    lobe.moments = textureLod(sampler2D(moments, tableSampler), coordinates, 0.0).rg;
    return lobe;
}

// The share of a light of radiance 1 that a glossy surface reflects towards the eye, with a
// reflectance of f0 seen straight on.
float GlossyShare(vec4 worldCorners[4], vec3 point, vec3 normal, vec3 toEye, GlossyLobe lobe,
                  float f0) {
    mat3 frame = FrameAbout(normal, toEye);
    mat3 inverse = mat3(lobe.inverse.x, 0, lobe.inverse.z, 0, 1, 0, lobe.inverse.y, 0,
                        lobe.inverse.w);
    vec3 p0 = (worldCorners[0].xyz - point) * frame, p1 = (worldCorners[1].xyz - point) * frame;
    vec3 p2 = (worldCorners[2].xyz - point) * frame, p3 = (worldCorners[3].xyz - point) * frame;
    // What lies below the surface sends it nothing, wherever the transform takes it; and the
    // fitted cosine is nothing below its own horizon.
    float share = TransformedCosineIntegral(p0, p1, p2, p3, inverse);
    return share * (f0 * (lobe.moments.x - lobe.moments.y) + lobe.moments.y);
}

#endif
