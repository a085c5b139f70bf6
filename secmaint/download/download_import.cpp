/*
 * Runs one import job through a fresh CsvToSecFilter, choosing the price reader or the
 * tagged-record reader by the job's kind, and copies the filter's abort flag and three counters
 * into the outcome.
 */
#include "secmaint/download/download_import.h"

#include "secmaint/textimport/csvtosec.h"

namespace secmaint {

session::ImportOutcome importDownloadFile(const session::ImportJob& job) {
  CsvToSecFilter filter(job.path.c_str());
  filter.cancelFlag = job.cancelFlag;
  session::ImportOutcome o;
  o.result = job.kind == session::ImportKind::Prices ? filter.importCsv(job.list, job.sink, job.scaleCode, 0)
                                                      : filter.importTaggedRecords(job.list, job.sink);
  o.aborted = filter.aborted != 0;
  o.updated = filter.updatedCount;
  o.second = filter.historyCount;
  o.third = filter.currentCount;
  return o;
}

}  // namespace secmaint
