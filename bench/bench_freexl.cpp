// The floor of the workbook cases: FreeXL alone opening a workbook.
//   bench_freexl list <file>            sheet names (FreeXL's metadata open)
//   bench_freexl header <file> <sheet>  row 1 of sheet k, counted from 1 (FreeXL's full open)
#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool list = argc == 3 && std::strcmp(argv[1], "list") == 0;
    const bool header = argc == 4 && std::strcmp(argv[1], "header") == 0;
    if (!list && !header) {
        std::fprintf(stderr, "usage: bench_freexl list <file> | header <file> <sheet>\n");
        return 2;
    }
    const void* handle = nullptr;
    const int opened = list ? freexl_open_info(argv[2], &handle) : freexl_open(argv[2], &handle);
    if (opened != FREEXL_OK) {
        std::fprintf(stderr, "freexl: error %d\n", opened);
        freexl_close(handle);
        return 1;
    }
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (list) {
        for (unsigned int i = 0; i < sheets; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) ==
                FREEXL_OK)
                std::printf("%s\n", name);
        }
    } else {
        const unsigned short sheet = static_cast<unsigned short>(std::atoi(argv[3]) - 1);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            freexl_close(handle);
            return 1;
        }
        for (unsigned short c = 0; c < columns && rows > 0; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, 0, c, &value) == FREEXL_OK &&
                (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT))
                std::printf("%s\n", value.value.text_value);
        }
    }
    freexl_close(handle);
    return 0;
}
