// The spreadsheet application's object model in one include.
#pragma once

#include "bontaro/platform/spreadsheet/application.h"
#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/platform/spreadsheet/code_modules.h"
#include "bontaro/platform/spreadsheet/defined_names.h"
#include "bontaro/platform/spreadsheet/range.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
