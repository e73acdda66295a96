// The place of the signature block in an ELF file. It is filled in after linking, so the
// compiler must neither drop it nor assume that it keeps these bytes.

#include "vrcommon/kestrumpesignature/kestrumpesignature.h"

[[gnu::used, gnu::retain,
  gnu::section(".lumetra_sig")]] volatile const SignatureBlock_t g_signatureBlock = {};
