#pragma once
// The non-window half of the application framework in one include.
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_except.h"
#include "platform/mfc/afx_file.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
