#ifndef PANORAMA_GLSL
#define PANORAMA_GLSL

// Where a panorama, its top row straight up, shows a direction: straight ahead (-z) in the middle.
vec2 PanoramaCoordinates(vec3 direction) {
    const float pi = 3.14159265;
    vec2 angles = vec2(atan(direction.x, -direction.z), atan(-direction.y, length(direction.xz)));
    return 0.5 + angles / vec2(2.0 * pi, pi);
}

#endif
