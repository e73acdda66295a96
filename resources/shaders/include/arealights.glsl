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

// The integral for a quadrilateral wholly above the horizon, without the arrays that a cut
// polygon needs, which cost a software rasterizer dearly.
float QuadCosineIntegral(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
    p0 = normalize(p0);
    p1 = normalize(p1);
    p2 = normalize(p2);
    p3 = normalize(p3);
    float sum = EdgeIntegral(p0, p1) + EdgeIntegral(p1, p2) + EdgeIntegral(p2, p3) +
                EdgeIntegral(p3, p0);
    return max(-sum / (2.0 * 3.14159265), 0.0);
}

// Cuts away the part of a polygon below the horizon z = 0; at most one corner more is left.
int ClipToHorizon(inout vec3 polygon[6], int count) {
    vec3 above[6];
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        vec3 a = polygon[i], b = polygon[(i + 1) % count];
        if (a.z >= 0.0)
            above[kept++] = a;
        if ((a.z >= 0.0) != (b.z >= 0.0) && kept < 6)
            above[kept++] = mix(a, b, a.z / (a.z - b.z));
    }
    polygon = above;
    return kept;
}

// The integral of the cosine about z over the part above the horizon of the polygon of these
// corners, seen from the origin, divided by pi: 1 for the whole hemisphere.
float ClampedCosineIntegral(vec3 polygon[6], int count) {
    count = ClipToHorizon(polygon, count);
    float sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += EdgeIntegral(normalize(polygon[i]), normalize(polygon[(i + 1) % count]));
    return max(-sum / (2.0 * 3.14159265), 0.0);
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
    if (min(min(p0.z, p1.z), min(p2.z, p3.z)) >= 0.0)
        return QuadCosineIntegral(p0, p1, p2, p3);
    vec3 polygon[6] = vec3[6](p0, p1, p2, p3, vec3(0), vec3(0));
    return ClampedCosineIntegral(polygon, 4);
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
    float share;
    if (min(min(p0.z, p1.z), min(p2.z, p3.z)) >= 0.0 &&
        min(min((inverse * p0).z, (inverse * p1).z), min((inverse * p2).z, (inverse * p3).z)) >=
            0.0) {
        share = QuadCosineIntegral(inverse * p0, inverse * p1, inverse * p2, inverse * p3);
    } else {
        // What lies below the surface sends it nothing, wherever the transform takes it; and
        // the fitted cosine is nothing below its own horizon.
        vec3 polygon[6] = vec3[6](p0, p1, p2, p3, vec3(0), vec3(0));
        int count = ClipToHorizon(polygon, 4);
        for (int i = 0; i < count; ++i)
            polygon[i] = inverse * polygon[i];
        share = count >= 3 ? ClampedCosineIntegral(polygon, count) : 0.0;
    }
    return share * (f0 * (lobe.moments.x - lobe.moments.y) + lobe.moments.y);
}

#endif
