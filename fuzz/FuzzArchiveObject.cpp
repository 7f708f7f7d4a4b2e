// Every storable class of the program (shapes, entities, layers, tools, ...):
// outermost object records read through CArchive::ReadObject under a load
// hold, as the readers of lists do. All but the relief canvas: its record
// sizes the grid by its two counts alone (its heights are not stored), up to
// half the memory, so 20 bytes rightly ask for gigabytes under the large
// memory figure; the relief tests read its hostile records, and no reader of
// the program takes a canvas record (they refuse it before it reads).
#include "app/KorvelDoc.h"
#include "FuzzMemoryBudget.h"
#include "framework/looker/QVGlobal.h"
#include "geometry/relief/GeCanvas.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <algorithm>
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
    std::vector<BYTE> bytes(data, data + size);
    std::vector<CObject*> read;
    try {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        CArchive::CLoadHold hold(ar);
        // A few records, so that later ones may refer to earlier ones.
        const auto notCanvas = [](const CObject* ob) { return dynamic_cast<const CGeCanvas*>(ob) == nullptr; };
        for (int i = 0; i < 4 && file.GetPosition() < file.GetLength(); ++i)
            read.push_back(ar.ReadObject(nullptr, nullptr, notCanvas));
        hold.Release();
        ar.Close();
    } catch (const CException&) {
        return 0;  // the hold deleted what the failed load created
    }
    // Records after the first of an object are references: delete each once.
    std::vector<CObject*> owned;
    for (CObject* ob : read) {
        if (ob != nullptr && std::find(owned.begin(), owned.end(), ob) == owned.end()) owned.push_back(ob);
    }
    for (CObject* ob : owned) delete ob;
    return 0;
}
