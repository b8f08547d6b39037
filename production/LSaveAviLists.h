#pragma once
// LSaveAviLists: the three lists of the Save AVI dialog that are built from what is installed:
// the video compressors (combo box "Codec"), the sound-format tags of every sound-compression
// driver ("Format") and the formats of the chosen tag and driver ("Variant"). It gathers them
// through the video and audio compression managers, filters and sorts them, fills the combo
// boxes and preselects from the remembered settings and the show's sound.
//
// The Save AVI dialog owns one object and hands it its window; the lists read and update the
// sound choice kept here (the show's sound, the remembered driver and tag, the selected
// format), which the dialog's setters write and the Write AVI flow reads back. When the codec
// list has made its selection the dialog's own reaction runs through the handler it set.
//
// Every list is rebuilt from scratch each time. User-interface thread only; the driver
// enumeration calls back into this object on the same thread.

#include <cstdint>
#include <functional>

#include "platform/codec/MsAcm.h"
#include "platform/ui/core/WinUser.h"
#include "platform/video/Vfw.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"

class LSaveAviLists {
public:
  // Controls of the Save AVI dialog that the lists use.
  enum : WORD {
    IDC_CODEC = 2330,
    IDC_FORMAT_TAG = 2339,
    IDC_FORMAT = 2340,
    IDC_AUDIO_GROUP = 2348,
    IDC_FORMAT_LABEL = 2349,
    IDC_VARIANT_LABEL = 2350,
  };
  static constexpr int kListGrowth = 16;
  // The entry put in front of the compressors: frames written as they are.
  static constexpr DWORD kDibHandler = make_fourcc('D', 'I', 'B', ' ');
  static constexpr const char* kUncompressedName = "<Uncompressed DIB>";

  // Entries are plain values; their texts and blocks are shared by reference count.
  struct CodecEntry {
    std::int32_t fccType { 0 };
    std::int32_t fccHandler { 0 };
    XAString<char> name;
    // Natural order of the names, then the handler and the type (unsigned).
    static bool Less(const CodecEntry& a, const CodecEntry& b);
  };
  struct AcmFormatTagEntry {
    HACMDRIVERID driverId { nullptr };
    std::int32_t formatTag { 0 };
    XAString<char> name;
    ACMDRIVERDETAILSA driverDetails {};
    // PCM first, then the natural order of the tag names and of the drivers' long names,
    // then the tag and the driver (unsigned).
    static bool Less(const AcmFormatTagEntry& a, const AcmFormatTagEntry& b);
  };
  struct AcmFormatEntry {
    AMem<char> format; // a WAVEFORMATEX record (PCM copies with cbSize 0)
    XAString<char> name;
    // The best formats first: larger tag, rate, bits, channels, bytes per second; then the
    // natural order of the descriptions and the block.
    static bool Less(const AcmFormatEntry& a, const AcmFormatEntry& b);
  };

  // The sound side of the dialog's settings, read and written by the lists.
  struct SoundChoice {
    // The sound section is usable; sourceFormat exists whenever it is set.
    bool audioEnabled { false };
    // The show's sound as PCM and its nominal bit rate (bits per second).
    AMem<char> sourceFormat;
    std::int32_t sourceBitRate { 0 };
    // The driver and tag chosen, or remembered and to be found again (driver id null, name
    // set: after a restart, by its short or long name).
    HACMDRIVERID acmDriverId { nullptr };
    XAString<char> acmDriverName;
    WORD formatTag { 0 };
    // A format to measure closeness against, and the format selected in the "Variant" list.
    AMem<char> preferredFormat;
    AMem<char> selectedFormat;
  };

  LSaveAviLists() = default;
  LSaveAviLists(const LSaveAviLists&) = delete;
  LSaveAviLists& operator=(const LSaveAviLists&) = delete;

  // The dialog whose combo boxes show the lists; null while it has no window.
  void SetWindow(HWND dialog) { m_dialog = dialog; }
  // Called after the codec list has selected its entry (the dialog's OnCodecSelected).
  void SetCodecSelectedHandler(std::function<void()> handler) { m_onCodecSelected = std::move(handler); }

  // The compressor list, with "<Uncompressed DIB>" first; preselects the compressor of the
  // options when they are valid and name an installed one.
  void RebuildCodecList(const AVICOMPRESSOPTIONS& options);
  // The format-tag list of every driver that offers an acceptable format (one the source can
  // be converted to), then the format list of the preselected tag.
  void RebuildFormatTagList();
  // The formats of the selected tag's driver and tag, and the preselected one.
  void RebuildFormatList();
  // Selection changes of the "Format" and "Variant" combo boxes.
  void OnFormatTagCombo();
  void OnFormatCombo();
  void OnFormatSelected();

  // The entry selected in the codec list, or null.
  const CodecEntry* SelectedCodec() const;
  // Makes a drop-down list's window text its selected item's text.
  static void TakeSelectedText(HWND combo);

  SoundChoice& Sound() { return m_sound; }
  const SoundChoice& Sound() const { return m_sound; }
  const HArray<CodecEntry>& Codecs() const { return m_codecs; }
  const HArray<AcmFormatTagEntry>& FormatTags() const { return m_formatTags; }
  const HArray<AcmFormatEntry>& Formats() const { return m_formats; }

private:
  static BOOL ProbeAcmDriverCallback(HACMDRIVERID driverId, DWORD_PTR instance, DWORD support);
  static BOOL OnAcmFormatCallback(HACMDRIVERID driverId, ACMFORMATDETAILSA* details, DWORD_PTR instance,
                                  DWORD support);
  static BOOL OnAcmFormatTagCallback(HACMDRIVERID driverId, ACMFORMATTAGDETAILSA* details, DWORD_PTR instance,
                                     DWORD support);
  // One driver: its acceptable formats (collected when collecting formats) and, when listing
  // tags and it has any, its tags. Always asks for the next driver.
  BOOL ProbeAcmDriver(HACMDRIVERID driverId);
  BOOL OnAcmFormat(const ACMFORMATDETAILSA& details);
  BOOL OnAcmFormatTag(HACMDRIVERID driverId, const ACMFORMATTAGDETAILSA& details);

  HWND Control(int id) const { return m_dialog ? ::GetDlgItem(m_dialog, id) : nullptr; }
  int SelectedIndex(int id, int count) const;
  // Pads every tag name with blanks to the widest one in the dialog's font.
  void PadTagNames();
  int PreselectFormatTag() const;
  int PreselectFormat() const;

  HWND m_dialog { nullptr };
  std::function<void()> m_onCodecSelected;
  SoundChoice m_sound;

  HArray<CodecEntry> m_codecs { 0, kListGrowth };
  HArray<AcmFormatTagEntry> m_formatTags { 0, kListGrowth };
  HArray<AcmFormatEntry> m_formats { 0, kListGrowth };

  // While the lists are built: driver probes also list the driver's tags; the format
  // enumeration appends formats; the probed driver is no converter, so PCM is left out; the
  // probed driver gave an acceptable format; the probed driver's details for its tag entries.
  bool m_listingTags { false };
  bool m_collectingFormats { false };
  bool m_skipPcm { false };
  bool m_anyFormatFound { false };
  ACMDRIVERDETAILSA m_driverDetails {};
};
