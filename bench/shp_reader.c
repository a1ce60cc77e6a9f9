/* The shapelib peer of table_bench.py: reads a table through shapelib's
 * DBF API, one attribute of every record, and prints one number.
 *
 *   shp_reader count  TABLE FIELD LIMIT   records whose FIELD is above LIMIT
 *   shp_reader sum    TABLE FIELD         the sum of FIELD, two decimals
 *   shp_reader locate TABLE FIELD TEXT    the number (from 1) of the first
 *                                         record whose FIELD, trimmed, is
 *                                         TEXT; 0 when none is
 *
 * Deleted records are passed over, as the commands of the benchmark pass
 * over none (its table has none). Built by table_bench.py at run time:
 * cc -O2 shp_reader.c -lshp. */
#include <shapefil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Usage(void) {
  fprintf(stderr, "usage: shp_reader count|sum|locate TABLE FIELD [LIMIT|TEXT]\n");
  return 2;
}

/* Compares a C field's text with `want`, ignoring the field's trailing
 * blanks (shapelib trims them already in most versions). */
static int SameText(const char* field, const char* want) {
  size_t n = strlen(want);
  if (strncmp(field, want, n) != 0) return 0;
  for (field += n; *field != '\0'; ++field) {
    if (*field != ' ') return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const char* mode = argv[1];
  int is_count = strcmp(mode, "count") == 0, is_sum = strcmp(mode, "sum") == 0;
  int is_locate = strcmp(mode, "locate") == 0;
  if (!(is_count || is_sum || is_locate) || argc != (is_sum ? 4 : 5)) return Usage();

  DBFHandle dbf = DBFOpen(argv[2], "rb");
  if (dbf == NULL) {
    fprintf(stderr, "shp_reader: cannot open %s\n", argv[2]);
    return 1;
  }
  int field = DBFGetFieldIndex(dbf, argv[3]);
  if (field < 0) {
    fprintf(stderr, "shp_reader: no field %s\n", argv[3]);
    DBFClose(dbf);
    return 1;
  }
  int records = DBFGetRecordCount(dbf);
  double limit = is_count ? strtod(argv[4], NULL) : 0.0;
  long count = 0;
  double sum = 0.0;
  int found = 0;
  for (int i = 0; i < records && found == 0; ++i) {
    if (DBFIsRecordDeleted(dbf, i)) continue;
    if (is_locate) {
      if (SameText(DBFReadStringAttribute(dbf, i, field), argv[4])) found = i + 1;
      continue;
    }
    double value = DBFReadDoubleAttribute(dbf, i, field);
    if (is_count) {
      count += value > limit;
    } else {
      sum += value;
    }
  }
  DBFClose(dbf);
  if (is_count) printf("%ld\n", count);
  if (is_sum) printf("%.2f\n", sum);
  if (is_locate) printf("%d\n", found);
  return 0;
}
