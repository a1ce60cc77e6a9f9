// TableFields: the work areas of a running program and the field
// descriptors through which names resolve to the fields of an area before
// the memory variables. A field's descriptor is loaded from the area's
// current record when it is read and stores through the table (memo fields
// through the memo file) when it is assigned.
#ifndef KR_INTERP_TABLE_FIELDS_H_
#define KR_INTERP_TABLE_FIELDS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/field_entry.h"
#include "core/value.h"
#include "db/work_areas.h"
#include "memvars/field_directory.h"

namespace kr::interp {

class Machine;

class TableFields final : public memvars::FieldDirectory {
 public:
  explicit TableFields(Machine& m);
  ~TableFields() override;

  db::WorkAreas& areas() { return areas_; }

  FieldEntry* FindField(int area, std::string_view name) override;
  int AreaOfAlias(std::string_view alias) override;
  void LoadValue(FieldEntry& field) override;
  Status AssignField(FieldEntry& field, const Value& value, int length) override;

  // Makes the descriptors of area n's fields after its table opened, or
  // drops them after it closed; symbols that cached a field are uncached.
  void Refresh(int n);
  // Every symbol of the running overlay forgets its cached descriptor (and
  // an unqualified one the area it was found in): the area a name resolves
  // to may have changed.
  void ForgetCachedSymbols();

 private:
  // The field index of `field` in its area, or -1.
  int IndexOf(const FieldEntry& field) const;

  Machine& m_;
  db::WorkAreas areas_;
  std::array<std::vector<std::unique_ptr<FieldEntry>>, db::kAreaSlots> fields_;
};

// The machine's tables, made (and connected to the variable store) on
// first use; SET DELETED is brought into the work areas each time.
TableFields& Tables(Machine& m);
// Closes every work area (the program's end); failures are not reported.
void CloseTables(Machine& m);
// The open area n, or raises 11 (no table in the work area).
db::WorkArea& OpenArea(Machine& m, int n);

// A copy of an embedded block kept by an area: a filter, a relation or an
// index key, evaluated long after the statement that gave it.
using StoredBlock = std::shared_ptr<const std::vector<std::uint16_t>>;

// While alive, names resolve in area n: a filter, a relation key or an index
// key is evaluated in its own area, whichever area the moving statement acts
// on. Cached resolutions are dropped on the way in and out, an error included.
class AreaScope {
 public:
  AreaScope(Machine& m, int n);
  ~AreaScope();
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  Machine& m_;
  int saved_;
};

// The value of a stored block evaluated in area n.
Value EvaluateIn(Machine& m, int n, const StoredBlock& block);

}  // namespace kr::interp

#endif  // KR_INTERP_TABLE_FIELDS_H_
