// The floor of the workbook cases: FreeXL alone opening a workbook.
//   bench_freexl list <file>            sheet names (FreeXL's metadata open)
//   bench_freexl header <file> <sheet>  row 1 of sheet k, counted from 1 (FreeXL's full open)
//   bench_freexl rows <file> <sheet>    every cell below row 1 of sheet k, a line a row
#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A cell's value as text on standard output; numbers in FreeXL's own precision.
void printCell(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        std::printf("%d", value.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        std::printf("%.15g", value.value.double_value);
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        std::fputs(value.value.text_value, stdout);
        break;
    default:
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool list = argc == 3 && std::strcmp(argv[1], "list") == 0;
    const bool header = argc == 4 && std::strcmp(argv[1], "header") == 0;
    const bool rows = argc == 4 && std::strcmp(argv[1], "rows") == 0;
    if (!list && !header && !rows) {
        std::fprintf(stderr,
                     "usage: bench_freexl list <file> | header <file> <sheet> | rows <file> "
                     "<sheet>\n");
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
        freexl_close(handle);
        return 0;
    }
    const unsigned short sheet = static_cast<unsigned short>(std::atoi(argv[3]) - 1);
    unsigned int rowCount = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rowCount, &columns) != FREEXL_OK) {
        freexl_close(handle);
        return 1;
    }
    FreeXL_CellValue value;
    if (header) {
        for (unsigned short c = 0; c < columns && rowCount > 0; ++c) {
            if (freexl_get_cell_value(handle, 0, c, &value) == FREEXL_OK &&
                (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT))
                std::printf("%s\n", value.value.text_value);
        }
    } else {
        for (unsigned int r = 1; r < rowCount; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                if (c > 0)
                    std::putchar('\t');
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK)
                    printCell(value);
            }
            std::putchar('\n');
        }
    }
    freexl_close(handle);
    return 0;
}
