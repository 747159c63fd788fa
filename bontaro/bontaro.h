// Umbrella header for clients of the bontaro library: every public class and helper in one
// include. Internal headers of the modules (sort keys, save helpers' private parts, window
// backend) are not listed; they are installed only because public headers may need them.
#pragma once

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/variant.h"
#include "bontaro/runtime/work_progress.h"

#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/list_box.h"
#include "bontaro/ui/message_box.h"
#include "bontaro/ui/message_buttons.h"
#include "bontaro/ui/progress_window.h"
#ifdef BONTARO_HAVE_FLTK
#include "bontaro/ui/fltk_list_box.h"
#endif

#include "bontaro/core/column_header.h"
#include "bontaro/core/compare_operators.h"
#include "bontaro/core/loading.h"
#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/env.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"

#include "bontaro/log/cls_log.h"
#include "bontaro/log/guid.h"
#include "bontaro/log/log_encoding.h"
#include "bontaro/log/text_helpers.h"

#include "bontaro/datalayer/cls_filter.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/saving_helpers.h"

#include "bontaro/schema/db_compacter.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/schema/update_db.h"

#include "bontaro/calc/analyzer.h"
#include "bontaro/calc/analyzer_parent.h"
#include "bontaro/calc/cls_part.h"
#include "bontaro/calc/formula.h"

#include "bontaro/extract/extract.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/io/safe_text.h"

// CSV import, XML load and save.
#include "bontaro/io/csv_import.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/io/xml_handler.h"

// The spreadsheet application and the spreadsheet bridge.
#include "bontaro/io/cls_names.h"
#include "bontaro/io/excel_tools.h"
#include "bontaro/io/get_excel_app.h"
#include "bontaro/io/spreadsheet_files.h"
#include "bontaro/platform/spreadsheet/spreadsheet.h"
