// Clipboard payloads: the program's own entity block as paste reads it.
#include "app/KorvelDoc.h"
#include "FuzzMemoryBudget.h"
#include "framework/looker/QVGlobal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PretendLargeMemory();
    // The settings object the program creates at start-up: without it shapes
    // are read without their handles and headers, as no real file is.
    gNewQVGlobal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<BYTE> bytes(data, data + size);
    double base[2] = {0.0, 0.0};
    CTypedPtrList<CObList, CDbEntity*> entities;
    if (CKorvelDoc::ReadClipboardPayload(bytes, base, entities)) {
        while (!entities.IsEmpty()) delete entities.RemoveHead();
    }
    return 0;
}
