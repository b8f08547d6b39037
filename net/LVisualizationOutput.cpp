#include "net/LVisualizationOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/TimeFunctions.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"
#include "system/modules/Crc32.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysRandom.h"

namespace {

// How the points of a format are laid out in its packets.
enum class PointLayout {
  LightConverse, // 6 bytes: mirrored 12-bit x, 12-bit y, RGB565
  ThreeD,        // 7 bytes: 12-bit x, 12-bit y, widened red, green, blue
  Capture,       // 6 bytes: 12-bit x and y packed into 3 bytes, widened red, green, blue
  Preview,       // 7 bytes: full x and y, red, green, blue
};

enum class DestinationKind {
  PerLaserAndPacket, // 239.255.L.P, port 5568
  Fixed,             // one multicast group for every packet, port 5568
  Preview,           // 127.0.0.1, port 8300
};

// One frame counter per format; V:3D and Real share theirs.
enum class CounterSlot : int { LightConverse = 0, ThreeD = 1, Capture = 2, Wysiwyg = 3, Preview = 4 };
constexpr int kCounterSlots = 5;

constexpr std::uint32_t kOutputGroupBase = 0xEFFF0000; // 239.255.0.0
constexpr std::uint32_t kCaptureGroup = 0xEFFF0001;    // 239.255.0.1
constexpr std::uint32_t kWysiwygGroup = 0xEFFF0101;    // 239.255.1.1

// 11 characters; the formats that want a terminating zero get it from the cleared packet.
constexpr char kProgramName[] = "Nzq Creator";

// The packet layout of one format. Offsets of -1 mark fields the format does not have.
struct PacketFormat {
  const char* magic;
  int packetBytes;
  int pointsPerPacket;
  int pointBytes;
  int firstPoint;
  int keyOffset;
  int crcOffset;
  int crcStart; // the CRC covers crcStart..packetBytes-1
  std::uint32_t keyStep;
  int maxPackets;
  CounterSlot counter;
  PointLayout layout;
  DestinationKind destination;
  std::uint32_t fixedGroup;
  int oneOffset;     // a byte 1
  int nameOffset;    // the program's name
  int laserOffset;   // laser number; frame counter, packet number and packet count follow it
  int countOffset;   // points in this packet
  int rateOffset;    // scan rate in thousands of points per second
  int tickOffset;    // millisecond tick count, little-endian
  int markerOffset;  // the byte kLightConverseMarker
};

constexpr std::uint8_t kLightConverseMarker = 0x6F;

constexpr PacketFormat kLightConverse { "DSP-LIGHTCONVERSE V1.0", 1472, 234, 6, 68, 32, 59, 64, 0, 255,
  CounterSlot::LightConverse, PointLayout::LightConverse, DestinationKind::PerLaserAndPacket, 0, -1, 40, 55, 67, -1,
  36, 63 };
constexpr PacketFormat kDepence { "Ombraxilon DSP - V:3D", 1472, 202, 7, 52, 24, 28, 32, 0x6A3D, 254,
  CounterSlot::ThreeD, PointLayout::ThreeD, DestinationKind::PerLaserAndPacket, 0, 22, 32, 44, 49, 48, -1, -1 };
constexpr PacketFormat kRealizzer { "Ombraxilon DSP - Real", 1472, 202, 7, 52, 24, 28, 32, 0x6A3D, 254,
  CounterSlot::ThreeD, PointLayout::ThreeD, DestinationKind::PerLaserAndPacket, 0, 22, 32, 44, 49, 48, -1, -1 };
constexpr PacketFormat kCapture { "Ombraxilon DSP - Capture Polar", 1472, 235, 6, 58, 32, 36, 40, 0x4C1E7A93, 254,
  CounterSlot::Capture, PointLayout::Capture, DestinationKind::Fixed, kCaptureGroup, 31, 40, 52, 56, 57, -1, -1 };
constexpr PacketFormat kWysiwyg { "Ombraxilon DSP - wysiwyg", 1472, 236, 6, 52, 26, 30, 34, 0x2B8D61E4, 254,
  CounterSlot::Wysiwyg, PointLayout::Capture, DestinationKind::Fixed, kWysiwygGroup, 25, 34, 46, 50, 51, -1, -1 };
constexpr PacketFormat kPreview { "QV-Preview", 1470, 204, 7, 42, 12, 16, 20, 0x71C4D35A, 254, CounterSlot::Preview,
  PointLayout::Preview, DestinationKind::Preview, 0, 11, 20, 36, 40, 41, -1, -1 };

static_assert(kLightConverse.firstPoint + kLightConverse.pointsPerPacket * kLightConverse.pointBytes <= 1472);
static_assert(kDepence.firstPoint + kDepence.pointsPerPacket * kDepence.pointBytes <= 1472);
static_assert(kCapture.firstPoint + kCapture.pointsPerPacket * kCapture.pointBytes <= 1472);
static_assert(kWysiwyg.firstPoint + kWysiwyg.pointsPerPacket * kWysiwyg.pointBytes <= 1472);
static_assert(kPreview.firstPoint + kPreview.pointsPerPacket * kPreview.pointBytes <= 1470);

// Process-wide, as the receivers see one sender per format; touched by the UI thread only.
std::uint8_t g_frameCounters[kCounterSlots] {};

const PacketFormat& FormatOf(int software)
{
  switch (VisualizationSoftware(software)) {
  case VisualizationSoftware::DepenceV3D:
    return kDepence;
  case VisualizationSoftware::Capture:
    return kCapture;
  case VisualizationSoftware::Realizzer3D:
    return kRealizzer;
  case VisualizationSoftware::Wysiwyg:
    return kWysiwyg;
  case VisualizationSoftware::Preview:
    return kPreview;
  default:
    return kLightConverse;
  }
}

bool IsStorableSoftware(std::uint32_t value)
{
  return value <= std::uint32_t(VisualizationSoftware::Wysiwyg) || value == std::uint32_t(VisualizationSoftware::Preview);
}

void PutLe16(std::uint8_t* p, std::uint16_t v)
{
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

std::uint16_t Rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
  return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The top six bits repeated into the lowest two, so that full scale stays full scale.
std::uint8_t Widen(std::uint8_t c) { return std::uint8_t((c & 0xFC) | (c >> 6)); }

void WritePoint(const PacketFormat& format, const LScanPoint& point, std::uint8_t* out)
{
  const bool blanked = point.blanked != 0;
  const std::uint8_t r = blanked ? 0 : point.red;
  const std::uint8_t g = blanked ? 0 : point.green;
  const std::uint8_t b = blanked ? 0 : point.blue;
  const std::uint16_t x = std::uint16_t(point.x);
  const std::uint16_t y = std::uint16_t(point.y);
  switch (format.layout) {
  case PointLayout::LightConverse:
    // The receiver's x axis runs the other way.
    PutLe16(out, std::uint16_t((x & 0xFFF0) ^ 0xFFFF));
    PutLe16(out + 2, std::uint16_t(y & 0xFFF0));
    PutLe16(out + 4, Rgb565(r, g, b));
    break;
  case PointLayout::ThreeD:
    PutLe16(out, std::uint16_t(x & 0xFFF0));
    PutLe16(out + 2, std::uint16_t(y & 0xFFF0));
    out[4] = Widen(r);
    out[5] = Widen(g);
    out[6] = Widen(b);
    break;
  case PointLayout::Capture:
    out[0] = std::uint8_t(x >> 8);
    out[1] = std::uint8_t(y >> 8);
    out[2] = std::uint8_t((x & 0xF0) | ((y & 0xFF) >> 4));
    out[3] = Widen(r);
    out[4] = Widen(g);
    out[5] = Widen(b);
    break;
  case PointLayout::Preview:
    PutLe16(out, x);
    PutLe16(out + 2, y);
    out[4] = r;
    out[5] = g;
    out[6] = b;
    break;
  }
}

// XORs every group of four bytes after the key field with the key (lowest byte first), the key
// advancing by the format's step after each group; a last partial group changes only the bytes
// inside the packet.
void Scramble(const PacketFormat& format, std::uint8_t* packet, std::uint32_t key)
{
  for (int pos = format.keyOffset + 4; pos < format.packetBytes; pos += 4) {
    for (int j = 0; j < 4 && pos + j < format.packetBytes; ++j)
      packet[pos + j] ^= std::uint8_t(key >> (8 * j));
    key += format.keyStep;
  }
}

std::uint32_t DestinationOf(const PacketFormat& format, int laserNumber, int packetNumber)
{
  switch (format.destination) {
  case DestinationKind::PerLaserAndPacket:
    return kOutputGroupBase | (std::uint32_t(laserNumber & 0xFF) << 8) | std::uint32_t(packetNumber & 0xFF);
  case DestinationKind::Fixed:
    return format.fixedGroup;
  case DestinationKind::Preview:
    return LVisualizationOutput::kPreviewAddress;
  }
  return format.fixedGroup;
}

} // namespace

LVisualizationOutput::LVisualizationOutput() : LVisualizationOutput(NoRegistry {}) { LoadSettings(); }

LVisualizationOutput::LVisualizationOutput(NoRegistry)
  : m_points(std::make_unique<LScanPoint[]>(kMaxPoints)), m_packet(std::make_unique<std::uint8_t[]>(kMaxPacketBytes))
{
}

LVisualizationOutput::~LVisualizationOutput() { m_socket.Close(true); }

void LVisualizationOutput::LoadSettings()
{
  LRegistryKey key(kRegistryKey, false);
  bool enabled = false;
  if (key.ReadBool(kRegistryEnable, enabled))
    m_settings.enabled = enabled;
  std::uint32_t value = 0;
  if (key.ReadDword(kRegistrySoftware, value) && IsStorableSoftware(value))
    m_settings.software = int(value);
  for (int i = 0; i < kProjectorCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, kRegistryProjectorFormat, i + 1);
    // Stored as laser number + 1, so that 0 is off.
    if (key.ReadDword(name, value))
      m_settings.laserNumbers[i] = value >= 1 && value <= std::uint32_t(kMaxLaserNumber) + 1 ? int(value) - 1 : kLaserOff;
  }
}

void LVisualizationOutput::SaveSettings()
{
  LRegistryKey key(kRegistryKey, true);
  key.WriteBool(kRegistryEnable, m_settings.enabled);
  key.WriteInt(kRegistrySoftware, m_settings.software);
  for (int i = 0; i < kProjectorCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, kRegistryProjectorFormat, i + 1);
    const int laser = m_settings.laserNumbers[i];
    key.WriteInt(name, laser >= 0 && laser <= kMaxLaserNumber ? laser + 1 : 0);
  }
}

bool LVisualizationOutput::EditSettings(const std::function<bool(LVisualizationOutput&)>& runDialog)
{
  const Settings saved = m_settings;
  const bool ok = runDialog && runDialog(*this);
  if (ok)
    SaveSettings();
  else
    m_settings = saved;
  return ok;
}

int LVisualizationOutput::GetLaserNumber(int projector) const
{
  if (projector < 0 || projector >= kProjectorCount)
    return kLaserOff;
  return m_settings.laserNumbers[projector];
}

void LVisualizationOutput::SetLaserNumber(int projector, int laserNumber)
{
  if (projector < 0 || projector >= kProjectorCount)
    return;
  m_settings.laserNumbers[projector] = laserNumber >= 0 && laserNumber <= kMaxLaserNumber ? laserNumber : kLaserOff;
}

void LVisualizationOutput::SetPorts(int outputPort, int previewPort)
{
  m_outputPort = outputPort;
  m_previewPort = previewPort;
}

int LVisualizationOutput::BuildPointList(const LDspImage& image, LScanPoint* output, bool wantRate, std::uint8_t* rate)
{
  if (!output)
    return 0;
  std::uint8_t scanRate = 0;
  // Simulation off: one sample per point at its own position and colour, no oversampling.
  int n = image.SimulateScan(output, kMaxScanPoints, nullptr, false, false, 1.0f, 1.0f, 1.0f, 1.0f, 4, nullptr,
    wantRate ? &scanRate : nullptr);
  if (wantRate && rate)
    *rate = scanRate;

  LDspBitmapRef refs[kMaxBitmapRefs];
  const int refCount = image.GetBitmapRefs(refs, kMaxBitmapRefs);
  for (int r = 0; r < refCount; ++r) {
    const LDspBitmapRef& ref = refs[r];
    LScanPoint point;
    point.ch = ref.ch;
    point.subCh = ref.subCh;
    point.x = ref.x;
    point.y = ref.y;
    point.blanked = 1;
    point.intensityStart = point.intensityEnd = 0.0f;
    output[n++] = point;
    // One lit point per 100 us of the dwell, at least two; a negative duration gives none.
    const int lit = std::min(ref.durationUs / 100 + 1, kDwellLitCap) + 1;
    LScanPoint litPoint = point;
    litPoint.blanked = 0;
    litPoint.red = ref.red;
    litPoint.green = ref.green;
    litPoint.blue = ref.blue;
    litPoint.intensityStart = litPoint.intensityEnd = 1.0f;
    for (int i = 0; i < lit; ++i)
      output[n++] = litPoint;
    output[n++] = point;
  }
  return n;
}

void LVisualizationOutput::SendFrame(const LDspImage& image, int projector)
{
  if (projector < 0 || projector >= kProjectorCount)
    return;
  const int laser = m_settings.laserNumbers[projector];
  if (laser < 0 || laser > kMaxLaserNumber)
    return;
  const bool wantRate = &FormatOf(m_settings.software) != &kLightConverse;
  std::uint8_t rate = 0;
  const int n = BuildPointList(image, m_points.get(), wantRate, &rate);
  SendPoints(m_points.get(), n, laser, rate);
}

void LVisualizationOutput::SendPoints(const LScanPoint* points, int count, int laserNumber, std::uint8_t rate)
{
  if (!points || count < 0)
    count = 0;
  const PacketFormat& format = FormatOf(m_settings.software);
  const int k = format.pointsPerPacket;
  int packets = std::max(1, (count + k - 1) / k);
  if (packets > format.maxPackets) {
    packets = format.maxPackets;
    count = packets * k;
  }
  std::uint8_t& counter = g_frameCounters[int(format.counter)];
  ++counter;

  std::uint8_t* packet = m_packet.get();
  for (int p = 0; p < packets; ++p) {
    const int packetNumber = p + 1;
    const int first = p * k;
    const int inPacket = std::min(k, count - first);

    std::memset(packet, 0, std::size_t(format.packetBytes));
    std::memcpy(packet, format.magic, std::strlen(format.magic));
    if (format.oneOffset >= 0)
      packet[format.oneOffset] = 1;
    std::memcpy(packet + format.nameOffset, kProgramName, sizeof kProgramName - 1);
    if (format.tickOffset >= 0)
      PutLe32(packet + format.tickOffset, GetTickCount());
    if (format.markerOffset >= 0)
      packet[format.markerOffset] = kLightConverseMarker;
    packet[format.laserOffset] = std::uint8_t(laserNumber);
    packet[format.laserOffset + 1] = counter;
    packet[format.laserOffset + 2] = std::uint8_t(packetNumber);
    packet[format.laserOffset + 3] = std::uint8_t(packets);
    packet[format.countOffset] = std::uint8_t(inPacket);
    if (format.rateOffset >= 0)
      packet[format.rateOffset] = rate;
    for (int i = 0; i < inPacket; ++i)
      WritePoint(format, points[first + i], packet + format.firstPoint + i * format.pointBytes);

    PutLe32(packet + format.crcOffset, crc32_calc(packet + format.crcStart, format.packetBytes - format.crcStart));
    const std::uint32_t key = std::uint32_t(random_next());
    PutLe32(packet + format.keyOffset, key);
    Scramble(format, packet, key);

    const int port = format.destination == DestinationKind::Preview ? m_previewPort : m_outputPort;
    SendPacket(packet, format.packetBytes, DestinationOf(format, laserNumber, packetNumber), port);
  }
}

void LVisualizationOutput::SendPacket(const std::uint8_t* packet, int length, std::uint32_t address, int port)
{
  if (!m_socket.HasImplementation() && !m_socket.Create(kSocketProtocolUdp, 0))
    return;
  // A lost datagram is only a lost part of one frame; nothing is reported.
  m_socket.SendTo(packet, length, kSendTimeoutTicks, kSendFlags, address, port);
}
