#ifndef COLOR_GLSL
#define COLOR_GLSL

vec3 SrgbToLinear(vec3 color) {
    return mix(pow((color + 0.055) / 1.055, vec3(2.4)), color / 12.92,
               lessThanEqual(color, vec3(0.04045)));
}

#endif
