// The slots of a DrawDesc or DispatchDesc as layout qualifiers, for whichever renderer this is
// compiled for. docs/gpu.md has the other conventions. Include it after any #extension.
//
//     layout(CBUFFER(0)) uniform Block { ... };
//     layout(TEXTURE(0)) uniform texture2D image;
//     layout(SAMPLER(0)) uniform sampler bilinear;
//     layout(UAV(0), rgba8) uniform writeonly image2D target;
#ifndef BINDINGS_GLSL
#define BINDINGS_GLSL

#if !defined(VULKAN_RENDERER)
// As in gpu/shader.h.
#define FIRST_CBUFFER 0
#define FIRST_TEXTURE 16
#define FIRST_SAMPLER 32
#define FIRST_UAV 48
#elif defined(GL_COMPUTE_SHADER)
// These and the following as in vrrenderer/vulkan/vulkanpipelines.cpp.
#define FIRST_CBUFFER 0
#define FIRST_TEXTURE 5
#define FIRST_SAMPLER 21
#define FIRST_UAV 37
#else
#ifdef GL_FRAGMENT_SHADER
#define FIRST_CBUFFER 4
#else
#define FIRST_CBUFFER 0
#endif
#define FIRST_TEXTURE 9
#define FIRST_SAMPLER 25
#endif

#ifdef GL_FRAGMENT_SHADER
// For a branch or a loop whose condition reads constants alone. Mesa's software Vulkan driver
// compiles such a shader again for the constants' values at every draw that binds them, and keeps
// each copy, so that the compositor grows by megabytes a frame. A condition that also reads the
// fragment's position is left as it is.
bool PerFragment(bool bCondition) {
    return all(bvec2(bCondition, gl_FragCoord.x >= 0.0));
}
#endif

#define CBUFFER(slot) binding = FIRST_CBUFFER + slot, std140
#define TEXTURE(slot) binding = FIRST_TEXTURE + slot
#define SAMPLER(slot) binding = FIRST_SAMPLER + slot
#define UAV(slot) binding = FIRST_UAV + slot

#endif
