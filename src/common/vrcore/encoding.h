#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// True for every byte but letters, digits and "-./:_".
bool ShouldUrlEncodeChar(char ch);

std::string UrlEncodeEx(std::string_view svText, bool bSpaceAsPlus, bool (*pfnShouldEncode)(char));
std::string UrlEncode(std::string_view svText);

/// An escape that is not hexadecimal stays as it is; one that the end cuts short is dropped.
std::string UrlDecodeEx(std::string_view svText, bool bPlusAsSpace);
std::string UrlDecode(std::string_view svText);

std::string Base64Encode(const void* pData, size_t unLength);

/// Reads up to the padding or the first character outside the alphabet.
std::string Base64Decode(std::string_view svText);

/// Two lower-case digits per byte.
std::string HexEncode(const void* pData, size_t unLength);

/// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char ch);

/// The CRC-32 of IEEE 802.3. Start with 0; pass a result back in to go on over more data.
uint32_t ComputeCRC32(uint32_t unCrc, const void* pData, size_t unLength);
