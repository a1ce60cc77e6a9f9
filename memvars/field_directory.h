// FieldDirectory: what the variable store asks of the open tables. Names are
// looked up among the fields of a work area before the memory variables, and
// assignments to fields go through the table. Until tables exist the store
// uses NoTables, which has no fields at all.
#ifndef KR_MEMVARS_FIELD_DIRECTORY_H_
#define KR_MEMVARS_FIELD_DIRECTORY_H_

#include <string_view>

#include "base/error_code.h"
#include "base/status.h"
#include "core/field_entry.h"
#include "core/value.h"

namespace kr::memvars {

class FieldDirectory {
 public:
  virtual ~FieldDirectory() = default;
  // The field `name` of work area `area` (0-25), or null when the area is
  // not open, has no fields or no field of that name.
  virtual FieldEntry* FindField(int area, std::string_view name) = 0;
  // The work area whose alias is `alias`, or -1.
  virtual int AreaOfAlias(std::string_view alias) = 0;
  // Brings the value of `field` up to date with its area's current record.
  virtual void LoadValue(FieldEntry& field) = 0;
  // Assigns `value` (`length` bytes of data) to `field` with the field's
  // conversions, truncating or padding to its width. Returns 0 or an error:
  // 101 area not open, 39 no current record, 74 invalid date text, 99 a value
  // the field cannot take.
  virtual Status AssignField(FieldEntry& field, const Value& value, int length) = 0;
};

// No table is open: no fields, no aliases; assigning to a field fails with 101.
class NoTables final : public FieldDirectory {
 public:
  FieldEntry* FindField(int, std::string_view) override { return nullptr; }
  int AreaOfAlias(std::string_view) override { return -1; }
  void LoadValue(FieldEntry&) override {}
  Status AssignField(FieldEntry&, const Value&, int) override {
    return Status::Error(err::kWorkAreaTable);
  }
};

}  // namespace kr::memvars

#endif  // KR_MEMVARS_FIELD_DIRECTORY_H_
