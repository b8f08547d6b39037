#pragma once
// LVisualizationOutput: hands the images the player draws to an outside 3-D visualisation
// program over UDP, so that the show runs there as if a DSP played it. For each image it runs
// the scanner simulation, adds the image's bitmap references as dwell points, cuts the points
// into datagrams in the chosen program's format, protects each with a CRC-32 and a random key,
// scrambles it and sends it. The settings (enabled, program, laser number per projector) live in
// the registry below "Nzq Creator\Visualization".
//
// Threads: the UI thread only (the player's frame step, the menu commands and the dialog). The
// socket layer takes SysLock inside its calls. The point buffer and the packet are scratch space
// of the object, allocated once with it, so a frame costs no allocation.

#include <cstdint>
#include <functional>
#include <memory>

#include "net/modules/lsockwin/LSocket.h"

class LDspImage;
struct LScanPoint;

// The outside programs served; the value is stored as "Software". Any other value reaching
// SendFrame is served as LightConverse.
enum class VisualizationSoftware : int {
  LightConverse = 0,
  DepenceV3D = 1,
  Capture = 2,
  Realizzer3D = 3,
  Wysiwyg = 4,
  Preview = 99, // the system's own preview program on this computer; set through the registry only
};

class LVisualizationOutput {
public:
  static constexpr int kProjectorCount = 16;
  static constexpr int kLaserOff = -1;
  static constexpr int kMaxLaserNumber = 255;
  // Projectors 1 to 4 start with laser numbers 0 to 3, the others off.
  static constexpr int kInitiallyOn = 4;

  static constexpr const char* kRegistryKey = "Nzq Creator\\Visualization";
  static constexpr const char* kRegistryEnable = "Enable";
  static constexpr const char* kRegistrySoftware = "Software";
  static constexpr const char* kRegistryProjectorFormat = "Projector %d"; // projector 1..16

  static constexpr int kOutputPort = 5568;  // the multicast destinations
  static constexpr int kPreviewPort = 8300; // the preview program on 127.0.0.1
  static constexpr std::uint32_t kPreviewAddress = 0x7F000001;

  // What the scanner simulation may give and what the bitmap references may add.
  static constexpr int kMaxScanPoints = 5000;
  static constexpr int kMaxBitmapRefs = 20;
  // A dwell is a blanked point, min(duration / 100 us + 1, kDwellLitCap) + 1 lit points and a
  // blanked point.
  static constexpr int kDwellLitCap = 1000;
  static constexpr int kMaxDwellPoints = kDwellLitCap + 3;
  static constexpr int kMaxPoints = kMaxScanPoints + kMaxBitmapRefs * kMaxDwellPoints;
  // The longest datagram of any format.
  static constexpr int kMaxPacketBytes = 1472;
  static constexpr std::int32_t kSendTimeoutTicks = 100;
  static constexpr int kSendFlags = 0x6000; // datagram flags of the socket layer; no effect

  // What the dialog edits and EditSettings puts back on Cancel.
  struct Settings {
    bool enabled { false };
    int software { int(VisualizationSoftware::LightConverse) };
    int laserNumbers[kProjectorCount] { 0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

    bool operator==(const Settings&) const = default;
  };

  // The initial values, then LoadSettings.
  LVisualizationOutput();
  // Without reading the registry: for outputs that a caller configures itself.
  struct NoRegistry {};
  explicit LVisualizationOutput(NoRegistry);
  virtual ~LVisualizationOutput();
  LVisualizationOutput(const LVisualizationOutput&) = delete;
  LVisualizationOutput& operator=(const LVisualizationOutput&) = delete;

  // Reads "Enable", "Software" and "Projector 1".."Projector 16"; a missing or invalid value
  // leaves its setting as it is.
  void LoadSettings();
  // Writes all eighteen values.
  void SaveSettings();
  // Copies the settings, runs the dialog modally on this object (it returns true for OK), then
  // saves on OK or puts the copy back on Cancel. Returns the dialog's answer.
  bool EditSettings(const std::function<bool(LVisualizationOutput&)>& runDialog);
  // The same with the visualisation output dialog, modal, owned by the application's main
  // window when there is one. The dialog is installed by the program at start-up
  // (visualization_set_settings_dialog); without it nobody is asked: false, nothing changes.
  bool EditSettings();

  bool IsEnabled() const { return m_settings.enabled; }
  void SetEnabled(bool enabled) { m_settings.enabled = enabled; }
  int GetSoftware() const { return m_settings.software; }
  void SetSoftware(int software) { m_settings.software = software; }
  // kLaserOff for an index outside 0..15.
  int GetLaserNumber(int projector) const;
  // Ignored for an index outside 0..15; any value outside 0..255 turns the projector off.
  void SetLaserNumber(int projector, int laserNumber);
  const Settings& GetSettings() const { return m_settings; }
  void SetSettings(const Settings& settings) { m_settings = settings; }
  // The dialog works on the fields directly: every change in a control is written at once.
  int* SoftwareField() { return &m_settings.software; }
  int* LaserNumberFields() { return m_settings.laserNumbers; }

  // Sends the image as the projector's (0..15) frame in the format of the software value;
  // nothing when the index is out of range or the projector is off.
  void SendFrame(const LDspImage& image, int projector);
  // Sends a point list as one frame of the given laser number (0..255) in the format of the
  // software value. rate is the scan rate in thousands of points per second. Points beyond what
  // the format's packets can carry are dropped.
  void SendPoints(const LScanPoint* points, int count, int laserNumber, std::uint8_t rate);
  // The point list SendFrame sends for an image: the scanner simulation's samples, then a dwell
  // for each bitmap reference. output holds kMaxPoints points; returns their number. With
  // wantRate the scan rate (thousands of points per second, 1..255) goes to *rate.
  static int BuildPointList(const LDspImage& image, LScanPoint* output, bool wantRate, std::uint8_t* rate);

  // The destination ports (5568 and 8300); a test sets its own before sending.
  void SetPorts(int outputPort, int previewPort);

private:
  void SendPacket(const std::uint8_t* packet, int length, std::uint32_t address, int port);

  Settings m_settings;
  LSocket m_socket;
  int m_outputPort { kOutputPort };
  int m_previewPort { kPreviewPort };
  std::unique_ptr<LScanPoint[]> m_points;
  std::unique_ptr<std::uint8_t[]> m_packet;
};

// The visualisation output dialog: runs modally on the output's settings and returns true for
// OK. It lives above this library (net/dialogs, net_install_dialogs); null: none.
using VisualizationSettingsDialog = bool (*)(LVisualizationOutput& output);
void visualization_set_settings_dialog(VisualizationSettingsDialog dialog);

// The process-wide output, constructed on first use (reading its registry values; the
// application makes that first use at start-up) and destroyed at exit. UI thread.
LVisualizationOutput& visualization_output();
// The enabled flag of the process-wide output.
bool IsVisualizationEnabled();
