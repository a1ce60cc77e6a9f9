// Fuzz target: the input as a text file for APPEND FROM. Its first byte
// picks the layout (SDF, DELIMITED, DELIMITED WITH |, BLANK); the rest is
// cut into lines, each decoded into a record of a small table. Nothing may
// crash, and every record so read must come back with the same values
// through the line the same layout writes for it (a blank number reads
// back as 0, a blank logical as false).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/dbf_field.h"
#include "db/dbf_table.h"
#include "db/file_table.h"
#include "db/text_records.h"
#include "platform/memory_file_system.h"

namespace {

kr::db::DbfField Field(const char* name, char letter, int width, int decimals = 0) {
  kr::db::DbfField f;
  f.name = name;
  f.letter = letter;
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::uint8_t>(decimals);
  return f;
}

// The record the texts of `line` give, stored into a blank record.
std::string Store(kr::db::DbfTable& table, std::string_view line, const kr::db::TextForm& form) {
  table.SetRecord(std::string(table.buffer().size(), ' '));
  std::vector<std::optional<std::string>> texts =
      kr::db::DecodeRecordLine(line, table.fields(), form);
  kr::db::FieldTextSettings st;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]) (void)kr::db::StoreFieldText(table, static_cast<int>(i), *texts[i], st);
  }
  return table.buffer();
}

// The values of the record in the table's buffer, as one comparable text.
std::string Values(const kr::db::DbfTable& table) {
  std::string out;
  for (int i = 0; i < static_cast<int>(table.fields().size()); ++i) {
    kr::Value v = kr::db::FetchField(table, i);
    out += std::to_string(static_cast<int>(v.tag)) + ":" + v.text + ":" + std::to_string(v.word) +
           ":" + std::to_string(v.date) + ":" + std::to_string(v.number) + "|";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const kr::db::TextForm forms[] = {{kr::db::kTextSdf, '"'},
                                    {kr::db::kTextDelimited, '"'},
                                    {kr::db::kTextDelimited, '|'},
                                    {kr::db::kTextDelimited, ' '}};
  const kr::db::TextForm form = forms[data[0] % 4];
  kr::platform::MemoryFileSystem fs;
  kr::db::FileTable files(fs);
  files.Build(4);
  kr::db::DbfTable table(files);
  if (!table.Create("t", {Field("NAME", 'C', 6), Field("QTY", 'N', 7, 2), Field("NOTE", 'M', 10),
                          Field("BORN", 'D', 8), Field("OK", 'L', 1)})
           .ok() ||
      !table.AppendBlank().ok())
    std::abort();
  kr::db::TextLineReader reader(64, 4);
  reader.Feed(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  reader.Finish();
  std::string line;
  while (reader.Next(line)) {
    if (line.size() > 64) std::abort();
    std::string record = Store(table, line, form);
    std::string values = Values(table);
    std::string again = kr::db::EncodeRecordLine(record, table.fields(), form);
    (void)Store(table, again, form);
    if (Values(table) != values) std::abort();
  }
  return 0;
}
