/* Writes the libxlsxwriter fixtures: xlsxwriter.xlsx (shared strings), xlsxwriter-inline.xlsx
 * (constant memory: inline strings) and xlsxwriter.xlsm. Run by make-fixtures.py, which passes
 * the output folder, a PNG image and a stand-in VBA project file. */
#include <stdio.h>
#include <xlsxwriter.h>

/* Writes the same sheets into any workbook. Rows and columns here are zero-based, so (1, 3) is D2.
   rich chooses between a two-run rich string and a plain string for D2, and a NULL image leaves
   the picture out. */
static void fill(lxw_workbook* book, const char* image, int rich)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Prices");
    lxw_worksheet* other = workbook_add_worksheet(book, "Other");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");

    const char* header[] = {"artid", "manufacturer", "reference", "name", "price"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, c, header[c], bold);
    /* Column index 27 is AB. */
    worksheet_write_string(sheet, 0, 27, "remark", bold); /* AB1: beyond Z */
    const char* brands[] = {"BOSCH", "FEBI", "MANN-FILTER", "TRW"};
    const char* refs[] = {"0 986 424 815", "01089", "W 712/75", "GDB1550"};
    /* Rows 1 to 4 are spreadsheet rows 2 to 5. Only r == 2 (row 3) gets the price 12.5; the others
       get 0, all in the money format. */
    for (int r = 1; r <= 4; ++r) {
        worksheet_write_number(sheet, r, 0, 1000 + r, NULL);
        worksheet_write_string(sheet, r, 1, brands[r - 1], NULL);
        worksheet_write_string(sheet, r, 2, refs[r - 1], NULL);
        worksheet_write_number(sheet, r, 4, r == 2 ? 12.5 : 0, money);
    }
    if (rich) {
        lxw_format* red = workbook_add_format(book);
        format_set_font_color(red, LXW_COLOR_RED);
        lxw_rich_string_tuple a = {.format = NULL, .string = "Brake "};
        lxw_rich_string_tuple b = {.format = red, .string = "pad"};
        lxw_rich_string_tuple* parts[] = {&a, &b, NULL};
        worksheet_write_rich_string(sheet, 1, 3, parts, NULL);
    } else {
        worksheet_write_string(sheet, 1, 3, "Brake pad", NULL);
    }
    worksheet_write_string(sheet, 2, 3, "Oil filter", NULL);
    /* Row 6 stays empty; then a formula with its cached value, a date, an array formula. */
    worksheet_write_formula_num(sheet, 6, 4, "=SUM(E2:E5)", NULL, 12.5);
    lxw_datetime when = {2024, 3, 15, 0, 0, 0};
    worksheet_write_datetime(sheet, 6, 1, &when, date);
    /* Spans A8:A9, with the cached 2002 equal to A2*2 = 1001*2. */
    worksheet_write_array_formula_num(sheet, 7, 0, 8, 0, "{=A2:A3*2}", NULL, 2002);
    worksheet_write_boolean(sheet, 6, 2, 1, NULL);
    /* Merges B10:D10. */
    worksheet_merge_range(sheet, 9, 1, 9, 3, "merged note", NULL);
    worksheet_write_comment(sheet, 1, 2, "checked by hand");
    worksheet_write_url(sheet, 10, 1, "https://parts.example/bosch", NULL);
    worksheet_set_column(sheet, 1, 3, 18, NULL);
    worksheet_freeze_panes(sheet, 1, 0);
    if (image)
        worksheet_insert_image(sheet, 1, 7, image);

    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_COLUMN);
    /* Categories come from the brands in B2:B5 and values from the prices in E2:E5. */
    chart_add_series(chart, "=Prices!$B$2:$B$5", "=Prices!$E$2:$E$5");
    worksheet_insert_chart(sheet, 12, 1, chart);

    worksheet_write_string(other, 0, 0, "kept as it is", NULL);
    /* The cached 25 equals Prices!E3*2 = 12.5*2. */
    worksheet_write_formula_num(other, 1, 0, "=Prices!E3*2", NULL, 25);
    workbook_define_name(book, "PriceColumn", "=Prices!$E:$E");
}

int main(int argc, char** argv)
{
    /* Needs the output folder, image and VBA file; otherwise it prints usage and exits with 2. */
    if (argc < 4) {
        fprintf(stderr, "usage: %s out-folder image.png vbaProject.bin\n", argv[0]);
        return 2;
    }
    /* One buffer is reused for every output path; snprintf cuts off longer paths. */
    char path[4096];
    snprintf(path, sizeof path, "%s/xlsxwriter.xlsx", argv[1]);
    lxw_workbook* book = workbook_new(path);
    fill(book, argv[2], 1);
    /* A nonzero result from workbook_close ends the program with 1, so the later workbooks are not
       written. */
    if (workbook_close(book))
        return 1;

    /* Constant-memory mode is what gives the inline strings named in the header comment. This
       workbook gets neither the image nor the rich string. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    snprintf(path, sizeof path, "%s/xlsxwriter-inline.xlsx", argv[1]);
    book = workbook_new_opt(path, &options);
    fill(book, NULL, 0);
    if (workbook_close(book))
        return 1;

    snprintf(path, sizeof path, "%s/xlsxwriter.xlsm", argv[1]);
    book = workbook_new(path);
    fill(book, NULL, 1);
    /* The VBA project must be added before workbook_close writes the .xlsm. */
    workbook_add_vba_project(book, argv[3]);
    return workbook_close(book) ? 1 : 0;
}
