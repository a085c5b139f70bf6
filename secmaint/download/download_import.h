#pragma once
// The download session's import (download/session/database_import.h) on
// CsvToSecFilter: "security.tmp" as delimited price text by position,
// "FUND.TMP" as a tagged fundamentals file. The program installs it at
// start-up.
#include "download/session/database_import.h"

namespace secmaint {
session::ImportOutcome importDownloadFile(const session::ImportJob& job);
}
