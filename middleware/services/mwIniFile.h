// INI text files: sections of key=value lines, CR LF line ends (LF alone
// read too), read whole into memory and written back whole.
#pragma once

#include <cstddef>

#include "framework/fwContainers.h"
#include "framework/fwIniFile.h"

class mwTextBuffer;

class mwIniFile : public IIniFile {
 public:
  static constexpr int kNameMax = 50;

  mwIniFile() = default;
  ~mwIniFile() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult Load(const char* path) override;
  fwResult GetString(const char* section, const char* key, char* buffer, uint32_t size) override;
  fwResult SetString(const char* section, const char* key, const char* value) override;
  fwResult DeleteKey(const char* section, const char* key) override;
  fwResult Save() override;
  fwResult GetFirstKey(const char* section, char* buffer, uint32_t size) override;
  fwResult GetNextKey(const char* section, char* buffer, uint32_t size) override;
  fwResult Finish() override;
  fwResult HasEndMarker() override;

  // Parses a text of the file format into the model, after the sections
  // already held, as Load does with the file's content: lines end in CR LF
  // or LF; a line that cannot be read (no "=", a section without "]") is
  // passed over and the lines after it are read (a key before the first
  // section is ignored). MW_OK when no line was passed over and every line
  // ended in CR LF (the registry is made again from a file that did not). Builds the text that Save writes (empty without sections);
  // false when memory ran out.
  fwResult LoadText(const char* text, size_t size);
  // The path Save writes (as a non-null path given to Load sets it).
  void SetPath(const char* path);
  bool BuildText(mwTextBuffer* out) const;

  bool IsChanged() const { return m_changed != 0; }
  uint32_t SectionCount() const { return m_sections.GetCount(); }
  // Lines the last load passed over.
  uint32_t SkippedLines() const { return m_skipped; }
  const char* Path() const { return m_path; }

 private:
  struct Key;
  struct Section;
  Section* FindSection(const char* name);
  Section* NewSection(const char* name, size_t length);
  void Parse(const char* text, size_t size, bool* ok);
  fwResult WriteText(const char* text, size_t length);
  // GetFirstKey and GetNextKey: moves the section's key cursor to its first
  // or its next key and copies that key's name.
  fwResult KeyAtCursor(const char* section, bool first, char* buffer, uint32_t size);

  char m_path[kNameMax + 1] = {};
  fwTypedList<Section> m_sections;
  uint32_t m_changed = 0;
  uint32_t m_skipped = 0;
  uint32_t m_bareLineEnds = 0;
};

constexpr const char* MW_INI_END_MARKER = "ENF OF INI";
