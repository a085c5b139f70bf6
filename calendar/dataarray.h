#pragma once
// DataArray: the dated series of 32-bit float values on which indicators,
// formulas, scans and data-sheet columns compute: one value per price
// record of a security, with that security's calendar (period, bar weight,
// sessions, holidays, zone) and the Dates of its first and last record.
//
// The values live in the container part as one contiguous float array; its
// capacity is the container's size(). New slots hold NO_RESULT_VALUE. Where
// a value is missing the series holds MISSING_VALUE or NO_RESULT_VALUE
// instead of a flag (calendar/pricerecord.h).
//
// Empty records (records inserted for days without data) are kept as a list
// of their indexes in the layout with empty records shown. A series is
// either shown (the values include them as MISSING_VALUE) or hidden (they
// are left out); the operations hide the empty records of their inputs,
// compute on real records only, and give the output back its own setting.
// While hidden, the storage keeps one spare slot per listed empty record so
// that showing them again never reallocates.
//
// Operations return a 16-bit status: 1 done, 0 not done. Inputs are taken by
// reference and left as they were found (their empty-record setting is
// switched for the operation and restored).
//
// The loaders from a Security are declared here but defined with the price
// database (secdb/seriesload.cpp), which owns Security and sits above the
// calendar. A loader writes every new slot itself, so it grows the series
// without filling it first (VContainer::expandToUninitialized) and loading
// writes each value once.
#include <cstdint>
#include <vector>

#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcontainer.h"

class CSessionInfo;
class CHolidaysInfo;
class Security;

VCL_SLOT(DataArray);

// The calendar a series takes from a security (or that a test sets up):
// the records are counted, so the series takes one use of each.
struct SeriesCalendar {
  PeriodCode period = 'D';
  int32_t barWeight = 1;
  CSessionInfo* session = nullptr;
  CHolidaysInfo* holidays = nullptr;
  TimeZoneCode zone = 0;
  PeriodCode dailyPeriod = 'D';
  // The security keeps its empty records out and counts periods by records:
  // such a series is never aligned by date.
  bool recordSpacing = false;
  // Indexes of the empty records in the layout with them shown.
  const int32_t* emptyRecords = nullptr;
  int32_t emptyRecordCount = 0;
};

class DataArray : public VContainer {
  VCL_CLASS(DataArray)

 public:
  // Operator codes of applyOperator and applyScalar.
  enum Operator : int32_t {
    OP_MULTIPLY = '*',
    OP_ADD = '+',
    OP_SUBTRACT = '-',
    OP_DIVIDE = '/',
    OP_ASSIGN = '=',
    OP_EQUAL = 62,
    OP_LESS = 63,
    OP_GREATER = 64,
    OP_LESS_EQUAL = 65,
    OP_GREATER_EQUAL = 66,
    OP_NOT_EQUAL = 67,
    OP_OR = 68,
    OP_AND = 69,
    OP_ALIGN_MISSING = 70,
  };

  DataArray();
  DataArray(const DataArray& other);
  DataArray& operator=(const DataArray& other);
  ~DataArray() override;

  // VObject / VContainer
  bool free() override;
  // No values; storage of many values goes back to the thread's pool
  // (calendar/scratch.h), and the growth of an empty series takes its
  // storage from there.
  void reset() override;
  // Capacity of exactly n values (plus one per listed empty record while
  // they are hidden); new slots get NO_RESULT_VALUE; the count stays.
  // False above MAX_RECORDS or when memory runs out.
  bool expandTo(uint32_t n) override;
  // expandTo for a loader or a computation that writes all n values at
  // once: the new slots below n are left unset (the spare slots of hidden
  // empty records above n still get NO_RESULT_VALUE).
  bool expandForOverwrite(uint32_t n);

  void setDefaults();

  // --- values ---
  int32_t count() const { return count_; }
  uint32_t capacity() const { return size(); }
  bool hasStorage() const { return data() != nullptr; }
  float* values() { return static_cast<float*>(data()); }
  const float* values() const { return static_cast<const float*>(data()); }
  // Value i; MISSING_VALUE outside the values in use.
  float valueAt(int32_t i) const;
  // Stores v at i, growing the storage by 32 spare slots when needed and
  // the count to i + 1; false for an index that is no record index
  // (calendar/pricerecord.h) or when memory runs out.
  bool putAt(int32_t i, float v);
  // The count, at most the capacity.
  void setCount(int32_t n);
  // Largest / smallest value that is not a reserved value (or not a number);
  // MISSING_VALUE when there is none.
  float maxValue() const;
  float minValue() const;

  const Date& startDate() const { return start_; }
  const Date& endDate() const { return end_; }
  void setStartDate(const Date& d) { start_ = d; }
  void setEndDate(const Date& d) { end_ = d; }

  // --- empty records ---
  // Returns the previous setting; shows (on != 0) or hides them on a change.
  int16_t showEmptyRecs(int16_t on);
  int16_t insertEmptyRecords();
  int16_t removeEmptyRecords();
  // The list becomes every index holding exactly MISSING_VALUE; returns 1.
  int16_t rebuildEmptyRecords();
  int16_t emptyRecordsShown() const { return shown_; }
  // Marks the setting without moving any value.
  void markEmptyRecordsShown(int16_t on) { shown_ = on ? 1 : 0; }
  int32_t emptyRecordCount() const { return static_cast<int32_t>(list_.size()); }
  int32_t emptyRecordAt(int32_t i) const;
  // Replaces the list (sorted, duplicates and negative indexes dropped).
  void setEmptyRecordList(const int32_t* indexes, int32_t n);

  // --- calendar and copies ---
  PeriodCode period() const { return static_cast<PeriodCode>(period_ & 0xFF); }
  int32_t barWeight() const { return barWeight_; }
  CSessionInfo* sessionInfo() const { return session_; }
  CHolidaysInfo* holidaysInfo() const { return holidays_; }
  TimeZoneCode zone() const { return zone_; }
  PeriodCode dailyPeriod() const { return static_cast<PeriodCode>(dailyPeriod_ & 0xFF); }
  bool recordSpacing() const { return recordSpacing_ != 0; }
  bool calendarSet() const { return calendarSet_ != 0; }

  // Takes a calendar (a use of each record, the old ones released), its
  // empty-record list, and marks the calendar as set. Values, count and
  // Dates are untouched.
  void takeCalendar(const SeriesCalendar& calendar);
  // The calendar attributes and the empty-record list of another series.
  void copyAttributesOf(const DataArray& other);
  // Sized and dated like the other, all values NO_RESULT_VALUE; returns 1.
  int16_t initFrom(const DataArray& other);
  // A copy of the other (0, and values, Dates and count kept, when either
  // has no storage).
  int16_t assign(const DataArray& other);

  // Periods of this series from d2 to d1 (negative when d1 is earlier).
  int32_t periodsBetween(const Date& d1, const Date& d2) const;

  // --- arithmetic ---
  // This series combined value by value with another (aligned by date on
  // this series' calendar when their Dates differ); see the codes above.
  int16_t applyOperator(DataArray& other, int32_t code);
  int16_t applyScalar(float x, int32_t code);
  // This series becomes the moving average of the source over n values:
  // 'S' simple, 'E' exponential, 'W' weighted, 'A' smoothed sum, 'X'
  // smoothed average given in whole numbers, 'R' window midpoint; every
  // result is then multiplied by (1 + shift). Missing values follow the
  // rule of calendar/averages.h.
  int16_t movingAverage(DataArray& source, int32_t n, char kind, float shift);

  // --- the security (defined with the security, secdb/) ---
  DataArray(Security* security, char field);
  void copyAttributes(Security* security);
  int16_t initFromSecurity(Security* security);
  int16_t loadField(Security* security, char letter);
  // The records from `first` on of a field that each record gives alone
  // (C, O, H, L, V, I, M), as loadField gives them: the series starts at
  // record first. 0 for other letters, a first outside the records, or a
  // security with empty records.
  int16_t loadFieldFrom(Security* security, char letter, int32_t first);
  int16_t loadDateHalves(Security* security, DataArray& other, char letter);
  int16_t loadDatePart(Security* security, char letter);
  // A fundamental field, each value on the record of its date or the next
  // one with a close. places: the record of each history date as
  // fundamentalPlaces gives them (null: found here), so that loading many
  // fields searches the records once per date.
  int16_t loadFundamental(Security* security, const char* name, const std::vector<int32_t>* places = nullptr);
  static std::vector<int32_t> fundamentalPlaces(Security* security);

 private:
  bool grow(uint32_t n, bool fillBelowN);
  void releaseRecords();
  // Storage for at least n values, new slots NO_RESULT_VALUE.
  bool reserve(uint32_t n);
  void moveCalendarOf(const DataArray& other);

  Date start_;
  Date end_;
  int32_t count_ = 0;
  VContainer list_{4};
  int16_t shown_ = 1;
  int16_t period_ = 'D';
  int32_t barWeight_ = 1;
  CSessionInfo* session_ = nullptr;
  CHolidaysInfo* holidays_ = nullptr;
  TimeZoneCode zone_ = 0;
  int16_t dailyPeriod_ = 'D';
  int16_t recordSpacing_ = 0;
  int16_t calendarSet_ = 0;
};
