// libFuzzer target for the Intel HEX reader: any bytes at all as the program file of a power-on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine/trainer_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static CVekTrainerDoc* const doc = new CVekTrainerDoc;

    std::FILE* file = ::fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!file)
        return 0;

    // Every line gives a well-formed record or a rejection, and reading ends at the end of the data.
    HexRecord record;
    int result;
    while ((result = CVekTrainerDoc::ReadHexRecord(&record, file)) == CVekTrainerDoc::HEX_OK ||
           result == CVekTrainerDoc::HEX_MALFORMED)
    {
        if (result == CVekTrainerDoc::HEX_OK &&
            (record.length < 0 || record.length > 255 ||
             record.checksum != CVekTrainerDoc::HexRecordChecksum(record)))
            std::abort();
    }
    if (result != CVekTrainerDoc::HEX_END_OF_FILE)
        std::abort();

    // Loading the same bytes stays inside the memory, whatever the records say.
    std::rewind(file);
    doc->LoadHexRecords(file);
    std::fclose(file);
    return 0;
}
