// The engine object model in one include: engine, database, queries, recordsets, fields,
// table definitions, indexes, errors, type codes, lock files and workgroups.
#pragma once

#include "bontaro/platform/dao/connection_probe.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/dbengine.h"
#include "bontaro/platform/dao/durable_file.h"
#include "bontaro/platform/dao/field.h"
#include "bontaro/platform/dao/index.h"
#include "bontaro/platform/dao/lock_file.h"
#include "bontaro/platform/dao/querydef.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/tabledef.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/platform/dao/workgroup.h"
