// Umbrella header for clients of the bontaro library.
#pragma once

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/variant.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/message_box.h"
