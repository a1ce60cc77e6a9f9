// The functions that report on the work areas: RECNO (85), RECCOUNT and
// LASTREC (105), RECSIZE and RECLEN (106), EOF (58), BOF (59), DELETED (60),
// FOUND (78), DBF and FILENAME (39), SELFILE (157), FCOUNT (99), FIELDNAME
// (21), LUPDATE (152), USED (240), SELECT and SELECTED (98) and BSEARCH
// (197). Area arguments count from 1, BSEARCH's from 0.
#ifndef KR_FUNCTIONS_DATABASE_FUNCTIONS_H_
#define KR_FUNCTIONS_DATABASE_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> DatabaseFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_DATABASE_FUNCTIONS_H_
