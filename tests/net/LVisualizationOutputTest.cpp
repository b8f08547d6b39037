/*
 * Sends frames through LVisualizationOutput to UDP sockets on loopback addresses and checks the
 * bytes that arrive. Receivers collects and unscrambles the datagrams, CheckFrame verifies their
 * header fields and cuts out the point bytes, and the tests compare those with ExpectedPoint, a
 * second encoding kept apart from the sender's. The rows of kLayouts supply the offsets for both
 * unscrambling and checking. Multicast redirection is switched on before each of the fixture's
 * network tests and off again after it. The settings tests need no sockets: they point the
 * registry at a temporary directory and check what is loaded, saved and restored.
 */
#include "net/LVisualizationOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/TimeFunctions.h"
#include "platform/registry/RegistryStore.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"
#include "system/modules/Crc32.h"
#include "system/modules/LRegistryKey.h"
#include "tests/net/NetTestSupport.h"
#include "tests/system/fs/TempTree.h"

namespace {

// Multicast groups 239.255.x.y arrive at 127.255.x.y.
constexpr std::uint32_t kRedirectNet = 0x7F000000;
// Group(7, 1) gives 0x7FFF0701. Both arguments must lie in 0 to 255, since neither is masked and a
// larger b3 would spill into the byte of b2.
constexpr std::uint32_t Group(int b2, int b3) { return 0x7FFF0000u | std::uint32_t(b2 << 8) | std::uint32_t(b3); }

// The receiver's view of a format, written from the packet layouts independently of the sender.
struct Layout {
  int software;
  const char* magic;
  // Every datagram of the format has this size, even one with few points or none; the space behind
  // the points is zero.
  int bytes;
  // firstPoint + perPacket * pointBytes may not exceed bytes. Software 0 fills its packet exactly,
  // 68 + 234 * 6 = 1472, while software 1 ends at 52 + 202 * 7 = 1466.
  int perPacket;
  int pointBytes;
  int firstPoint;
  // The four key bytes travel in the clear; everything from keyOffset + 4 to the end is scrambled,
  // the CRC included.
  int keyOffset;
  int crcOffset;
  // The CRC covers the unscrambled bytes from here to the end of the packet. Software 0 starts at
  // 64, five bytes after crcOffset instead of four, which leaves byte 63 outside the CRC.
  int crcStart;
  // Added to the key after each group of four bytes; with 0 the whole packet uses one key.
  std::uint32_t keyStep;
  int laserOffset; // counter, packet number and packet count follow
  int countOffset;
  int rateOffset; // -1: none
  int oneOffset;  // -1: none
  int nameOffset;
};

const Layout kLayouts[] = {
  { 0, "DSP-LIGHTCONVERSE V1.0", 1472, 234, 6, 68, 32, 59, 64, 0, 55, 67, -1, -1, 40 },
  { 1, "Ombraxilon DSP - V:3D", 1472, 202, 7, 52, 24, 28, 32, 0x6A3D, 44, 49, 48, 22, 32 },
  { 2, "Ombraxilon DSP - Capture Polar", 1472, 235, 6, 58, 32, 36, 40, 0x4C1E7A93, 52, 56, 57, 31, 40 },
  { 3, "Ombraxilon DSP - Real", 1472, 202, 7, 52, 24, 28, 32, 0x6A3D, 44, 49, 48, 22, 32 },
  { 4, "Ombraxilon DSP - wysiwyg", 1472, 236, 6, 52, 26, 30, 34, 0x2B8D61E4, 46, 50, 51, 25, 34 },
  { 99, "QV-Preview", 1470, 204, 7, 42, 12, 16, 20, 0x71C4D35A, 36, 40, 41, 11, 20 },
};

// A number without a row gets the row of software 0, the format the output is also expected to
// fall back to.
const Layout& LayoutOf(int software)
{
  for (const Layout& layout : kLayouts)
    if (layout.software == software)
      return layout;
  return kLayouts[0];
}

// Reads the low byte first. Only the top byte needs the cast: shifted as an int, a value of 0x80
// or more would reach the sign bit.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// Undoes the scrambling with the key the packet carries.
void Unscramble(const Layout& layout, std::vector<std::uint8_t>& packet)
{
  // The packet must hold at least keyOffset + 4 bytes, which Drain checks before the call. XOR
  // undoes itself, so the same pass would also scramble.
  std::uint32_t key = Le32(&packet[std::size_t(layout.keyOffset)]);
  for (int pos = layout.keyOffset + 4; pos < int(packet.size()); pos += 4) {
    // The inner bound is for a short last group. Software 4 starts at byte 30, and 1472 - 30 =
    // 1442 leaves two bytes over; software 99 also ends with two.
    for (int j = 0; j < 4 && pos + j < int(packet.size()); ++j)
      packet[std::size_t(pos + j)] ^= std::uint8_t(key >> (8 * j));
    // Unsigned arithmetic makes the key wrap modulo 2^32, and the sender's key has to wrap in the
    // same way.
    key += layout.keyStep;
  }
}

struct Received {
  // The address of the socket that got the datagram, not the address of its sender.
  std::uint32_t destination { 0 };
  std::vector<std::uint8_t> bytes; // unscrambled
};

// UDP sockets bound to one common port on several loopback addresses, so that a test sees which
// address each datagram went to.
class Receivers {
public:
  // Binds one socket per address, all to the same port. The system picks the port for the first
  // socket, and it may be taken on one of the other addresses, so a failed round drops its sockets
  // and starts again with a new port, five times at most.
  bool Open(const std::vector<std::uint32_t>& addresses)
  {
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_sockets.clear();
      m_addresses = addresses;
      m_port = 0;
      bool ok = true;
      for (std::uint32_t address : addresses) {
        m_sockets.push_back(std::make_unique<LSocket>());
        LSocket& s = *m_sockets.back();
        // m_port is 0 only until the first socket is bound, which lets the system choose; the
        // later sockets ask for the port found then.
        if (!s.Create(kSocketProtocolUdp, 0) || !s.Bind(address, m_port)) {
          ok = false;
          break;
        }
        std::uint32_t bound = 0;
        if (m_port == 0 && !s.GetLocalAddress(&bound, &m_port))
          ok = false;
      }
      // With an empty address list no port is ever chosen, so Open returns false instead of
      // reporting success without a socket.
      if (ok && m_port != 0)
        return true;
    }
    return false;
  }
  int Port() const { return m_port; }

  // Every datagram waiting on any of the sockets, unscrambled with the layout's key.
  std::vector<Received> Drain(const Layout& layout)
  {
    std::vector<Received> out;
    // The result is ordered by socket, not by arrival. CheckFrame expects packets in number order,
    // so a test whose packets go to several addresses must list those addresses in packet order.
    for (std::size_t i = 0; i < m_sockets.size(); ++i) {
      // The guard bounds the reads per socket, so a steady stream of datagrams cannot keep the
      // test here forever.
      for (int guard = 0; guard < 300; ++guard) {
        // Larger than any layout's packet, so a datagram somewhat too long shows up with a wrong
        // size instead of being cut to the right one.
        std::uint8_t buffer[2048];
        std::uint32_t from = 0;
        int fromPort = 0;
        const int n = m_sockets[i]->ReceiveFrom(buffer, 1, int(sizeof buffer), 0, 0, &from, &fromPort);
        if (n <= 0)
          break;
        Received r;
        r.destination = m_addresses[i];
        r.bytes.assign(buffer, buffer + n);
        // A datagram too short to hold a key is passed on as it came, and CheckFrame then reports
        // its size.
        if (n >= layout.keyOffset + 4)
          Unscramble(layout, r.bytes);
        out.push_back(std::move(r));
      }
    }
    return out;
  }

private:
  std::vector<std::unique_ptr<LSocket>> m_sockets;
  std::vector<std::uint32_t> m_addresses;
  int m_port { 0 };
};

// Coordinates are meant to lie in -32768 to 32767; the casts keep just 16 bits. The colour is
// stored even for a blanked point, so that tests can see it being dropped.
LScanPoint Point(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool blanked)
{
  LScanPoint p;
  p.x = std::int16_t(x);
  p.y = std::int16_t(y);
  p.red = r;
  p.green = g;
  p.blue = b;
  p.blanked = blanked ? 1 : 0;
  return p;
}

// Image words: a point with its colour, a header with a scan rate, a bitmap reference.
void AddMoveColour(std::vector<std::uint32_t>& w, int x, int y, std::uint32_t rgb, bool blanked)
{
  w.push_back(18u | dspword::PlaceCoordinate(x));
  w.push_back(dspword::PlaceCoordinate(y) | (blanked ? dspword::kBlankedFlag : 0));
  // Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest byte: 0x102030 is expected
  // back as 0x10, 0x20, 0x30.
  w.push_back(rgb);
}
void AddHeader(std::vector<std::uint32_t>& w, std::uint32_t rateCode)
{
  w.push_back(34u | (255u << 8) | (255u << 16));
  w.push_back(rateCode);
  w.push_back(0);
}
void AddBitmap(std::vector<std::uint32_t>& w, int x, int y, std::uint32_t rgb, std::uint32_t units)
{
  w.push_back(68u | (1u << 8));
  w.push_back(dspword::PlaceCoordinate(x));
  w.push_back(dspword::PlaceCoordinate(y));
  w.push_back(rgb);
  // The dwell time in steps of 48 us, so 3 asks for 144 us.
  w.push_back(units);
}
std::unique_ptr<LDspImage> Image(const std::vector<std::uint32_t>& words)
{
  auto image = std::make_unique<LDspImage>();
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!words.empty())
    std::memcpy(image->Words(), words.data(), words.size() * sizeof(std::uint32_t));
  // The count is in words, not points: a coloured point takes three words and a bitmap reference
  // five.
  image->SetCount(int(words.size()));
  return image;
}

// Keeps the upper six bits and repeats the top two of them in the low two, so that 0 stays 0 and
// 255 stays 255. 0xC8 becomes 0xC8 | 0x03 = 0xCB.
std::uint8_t Widen(std::uint8_t c) { return std::uint8_t((c & 0xFC) | (c >> 6)); }

// The point bytes a receiver of the format expects.
std::vector<std::uint8_t> ExpectedPoint(int software, const LScanPoint& p)
{
  // A blanked point goes out with colour 0 in every format, as no format here has a separate
  // blanking flag.
  const std::uint8_t r = p.blanked ? 0 : p.red, g = p.blanked ? 0 : p.green, b = p.blanked ? 0 : p.blue;
  const std::uint16_t x = std::uint16_t(p.x), y = std::uint16_t(p.y);
  switch (software) {
  case 1:
  case 3:
    // Seven bytes: each coordinate low byte first with its lowest four bits cleared, then one byte
    // per colour.
    return { std::uint8_t(x & 0xF0), std::uint8_t(x >> 8), std::uint8_t(y & 0xF0), std::uint8_t(y >> 8), Widen(r),
             Widen(g), Widen(b) };
  case 2:
  case 4:
    // Twelve bits per coordinate in three bytes: both high bytes, then one byte shared by the next
    // four bits of each. For x = 0x1234 and y = 0xEDCB they are 0x12, 0xED, 0x3C.
    return { std::uint8_t(x >> 8), std::uint8_t(y >> 8), std::uint8_t((x & 0xF0) | ((y & 0xFF) >> 4)), Widen(r), Widen(g),
             Widen(b) };
  case 99:
    // The one format here that keeps all 16 bits of a coordinate and all 8 of a colour.
    return { std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8), r, g, b };
  default: {
    // x is mirrored by inverting all its bits after the low four are cleared, so the low four
    // arrive as ones: 256 becomes 0x0100 ^ 0xFFFF = 0xFEFF.
    const std::uint16_t mx = std::uint16_t((x & 0xFFF0) ^ 0xFFFF);
    // Colour in 16 bits, five for red, six for green and five for blue; full red gives 31 << 11 =
    // 0xF800.
    const std::uint16_t c = std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return { std::uint8_t(mx), std::uint8_t(mx >> 8), std::uint8_t(y & 0xF0), std::uint8_t(y >> 8), std::uint8_t(c),
             std::uint8_t(c >> 8) };
  }
  }
}

class LVisualizationOutputTest : public ::testing::Test {
protected:
  // The redirection is not part of m_output, so TearDown must reset it or it would stay on for
  // later tests.
  void SetUp() override { net_redirect_multicast(kRedirectNet); }
  void TearDown() override { net_redirect_multicast(0); }

  // Receivers on the addresses, with the output's ports pointing at them.
  void Listen(const std::vector<std::uint32_t>& addresses)
  {
    ASSERT_TRUE(m_receivers.Open(addresses));
    // Both ports get the common port, so a packet is caught whichever of the two its format uses.
    m_output.SetPorts(m_receivers.Port(), m_receivers.Port());
  }

  // Checks the frame's packets: numbering, counts, CRC and the header fields; returns the points'
  // bytes per packet.
  std::vector<std::vector<std::uint8_t>> CheckFrame(const std::vector<Received>& packets, const Layout& layout, int laser,
                                                    int expectedPackets)
  {
    // Expects exactly one frame, in packet order, since packet i must carry number i + 1. A packet
    // of the wrong size adds no entry to the result.
    std::vector<std::vector<std::uint8_t>> points;
    EXPECT_EQ(int(packets.size()), expectedPackets);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const std::vector<std::uint8_t>& p = packets[i].bytes;
      EXPECT_EQ(int(p.size()), layout.bytes);
      // The checks below read at fixed offsets, so they need a packet of full length.
      if (int(p.size()) != layout.bytes)
        continue;
      EXPECT_EQ(std::memcmp(p.data(), layout.magic, std::strlen(layout.magic)), 0);
      // The sender must take the CRC before it scrambles. A wrongly unscrambled byte in the
      // covered range therefore fails here too.
      EXPECT_EQ(Le32(&p[std::size_t(layout.crcOffset)]),
                crc32_calc(p.data() + layout.crcStart, layout.bytes - layout.crcStart));
      EXPECT_EQ(std::memcmp(p.data() + layout.nameOffset, "Nzq Creator", 11), 0);
      if (layout.oneOffset >= 0) {
        EXPECT_EQ(p[std::size_t(layout.oneOffset)], 1);
      }
      EXPECT_EQ(p[std::size_t(layout.laserOffset)], laser);
      EXPECT_EQ(p[std::size_t(layout.laserOffset + 2)], i + 1);
      EXPECT_EQ(p[std::size_t(layout.laserOffset + 3)], expectedPackets);
      const int count = p[std::size_t(layout.countOffset)];
      EXPECT_LE(count, layout.perPacket);
      // Nothing but zeros behind the points.
      const std::size_t end = std::size_t(layout.firstPoint + count * layout.pointBytes);
      for (std::size_t k = end; k < p.size(); ++k)
        if (p[k] != 0) {
          ADD_FAILURE() << "byte " << k << " of packet " << i + 1 << " is not zero";
          // One report per packet is enough; without the break a misplaced end could report over a
          // thousand bytes.
          break;
        }
      points.emplace_back(p.begin() + layout.firstPoint, p.begin() + std::ptrdiff_t(end));
    }
    return points;
  }

  // Built with the NoRegistry tag because this fixture, unlike LVisualizationSettingsTest, does
  // not redirect the registry to a temporary directory.
  LVisualizationOutput m_output { LVisualizationOutput::NoRegistry {} };
  Receivers m_receivers;
};

TEST_F(LVisualizationOutputTest, EachFormatSendsItsLayoutToItsDestination)
{
  // The points cover both ends of the coordinate range and values whose low four bits are set,
  // which most of the formats drop.
  const std::vector<LScanPoint> points = {
    Point(256, 512, 255, 0, 0, false),
    Point(-32768, 32767, 0x41, 0x82, 0xC3, false),
    Point(0x1234, -0x1235, 200, 100, 50, true), // blanked: colour 0 whatever it held
  };
  struct Case {
    int software;
    std::uint32_t destination;
  };
  // For 0, 1 and 3 the third address byte is the laser number, here 7. The destinations of 2, 4
  // and 99 do not depend on the laser.
  const Case cases[] = {
    { 0, Group(7, 1) }, { 1, Group(7, 1) }, { 2, Group(0, 1) }, { 3, Group(7, 1) }, { 4, Group(1, 1) }, { 99, kLoopback },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.software);
    Receivers receivers;
    ASSERT_TRUE(receivers.Open({ c.destination }));
    m_output.SetPorts(receivers.Port(), receivers.Port());
    m_output.SetSoftware(c.software);
    const Layout& layout = LayoutOf(c.software);

    // The two readings bracket only the first frame, whose tick is compared with them below.
    const DWORD before = GetTickCount();
    m_output.SendPoints(points.data(), int(points.size()), 7, 42);
    const DWORD after = GetTickCount();
    m_output.SendPoints(points.data(), int(points.size()), 7, 42);
    const std::vector<Received> got = receivers.Drain(layout);
    ASSERT_EQ(got.size(), 2u);

    // Two frames were sent, each starting at packet number 1. CheckFrame numbers its whole input
    // as one frame, so it gets the first alone.
    const std::vector<Received> first = { got[0] };
    const std::vector<std::vector<std::uint8_t>> bytes = CheckFrame(first, layout, 7, 1);
    ASSERT_EQ(bytes.size(), 1u);
    std::vector<std::uint8_t> expected;
    for (const LScanPoint& p : points) {
      const std::vector<std::uint8_t> e = ExpectedPoint(c.software, p);
      expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(bytes[0], expected);
    const std::vector<std::uint8_t>& p = got[0].bytes;
    EXPECT_EQ(p[std::size_t(layout.countOffset)], 3);
    if (layout.rateOffset >= 0) {
      EXPECT_EQ(p[std::size_t(layout.rateOffset)], 42);
    }
    if (c.software == 0) {
      // Byte 63 lies between the CRC and the start of its range, so the CRC check cannot notice a
      // change to it.
      EXPECT_EQ(p[63], 0x6F);
      const DWORD tick = Le32(&p[36]);
      // Unsigned differences keep this right when the tick counter wraps. With before 0xFFFFFFFE,
      // tick 1 and after 3 it compares 3 <= 5; a tick earlier than before gives a huge difference
      // and fails.
      EXPECT_TRUE(tick - before <= after - before) << tick;
    }
    // The second frame carries the next value of the format's counter.
    EXPECT_EQ(std::uint8_t(got[1].bytes[std::size_t(layout.laserOffset + 1)]),
              std::uint8_t(p[std::size_t(layout.laserOffset + 1)] + 1));
  }
}

TEST_F(LVisualizationOutputTest, LightConversePointOfKnownBytes)
{
  Listen({ Group(0, 1) });
  m_output.SetSoftware(0);
  const LScanPoint red = Point(256, 512, 255, 0, 0, false);
  m_output.SendPoints(&red, 1, 0, 0);
  const std::vector<Received> got = m_receivers.Drain(LayoutOf(0));
  ASSERT_EQ(got.size(), 1u);
  // Written out by hand, so this also guards against a mistake shared by ExpectedPoint and the
  // sender: x 0xFEFF, y 0x0200 and colour 0xF800, each low byte first.
  const std::uint8_t expected[] = { 0xFF, 0xFE, 0x00, 0x02, 0x00, 0xF8 };
  EXPECT_EQ(std::memcmp(&got[0].bytes[68], expected, sizeof expected), 0);
}

TEST_F(LVisualizationOutputTest, ScramblingChangesEveryGroupWithTheSteppedKey)
{
  // The wysiwyg packet's last group holds only bytes 1470 and 1471; unscrambling by the layout
  // must give zeros there and the right CRC, which the frame check verifies.
  Listen({ Group(1, 1) });
  m_output.SetSoftware(4);
  // No points and a null pointer still give one packet. With a count of 0, CheckFrame wants zeros
  // from byte 52 to the end, so a wrong key step shows up anywhere in that range.
  m_output.SendPoints(nullptr, 0, 9, 30);
  std::vector<Received> got = m_receivers.Drain(LayoutOf(4));
  ASSERT_EQ(got.size(), 1u);
  CheckFrame(got, LayoutOf(4), 9, 1);
  EXPECT_EQ(got[0].bytes[1470], 0);
  EXPECT_EQ(got[0].bytes[1471], 0);
}

TEST_F(LVisualizationOutputTest, FramesAreCutIntoNumberedPackets)
{
  std::vector<LScanPoint> points;
  // Steps of 16 survive the loss of the low four bits, so neighbouring points stay distinct and a
  // shifted or swapped point is noticed.
  for (int i = 0; i < 500; ++i)
    points.push_back(Point(i * 16, -i * 16, std::uint8_t(i), 0, 0, false));
  struct Case {
    int software;
    std::vector<std::uint32_t> addresses;
    std::vector<int> counts;
  };
  // The counts add up to 500 in each case, such as 234 + 234 + 32. Software 0 and 1 put the packet
  // number in the last address byte, while software 2 sends all packets to one address.
  const Case cases[] = {
    { 0, { Group(2, 1), Group(2, 2), Group(2, 3) }, { 234, 234, 32 } },
    { 2, { Group(0, 1) }, { 235, 235, 30 } },
    { 1, { Group(2, 1), Group(2, 2), Group(2, 3) }, { 202, 202, 96 } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.software);
    Receivers receivers;
    ASSERT_TRUE(receivers.Open(c.addresses));
    m_output.SetPorts(receivers.Port(), receivers.Port());
    m_output.SetSoftware(c.software);
    const Layout& layout = LayoutOf(c.software);
    m_output.SendPoints(points.data(), int(points.size()), 2, 30);
    const std::vector<Received> got = receivers.Drain(layout);
    const std::vector<std::vector<std::uint8_t>> bytes = CheckFrame(got, layout, 2, 3);
    ASSERT_EQ(got.size(), 3u);
    // Index in points of the current packet's first point; it shows that no point is lost or
    // repeated where the frame is cut.
    int sent = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].destination, c.addresses.size() == 1 ? c.addresses[0] : c.addresses[i]);
      EXPECT_EQ(got[i].bytes[std::size_t(layout.countOffset)], c.counts[i]);
      // All packets of one frame carry one counter value.
      EXPECT_EQ(got[i].bytes[std::size_t(layout.laserOffset + 1)], got[0].bytes[std::size_t(layout.laserOffset + 1)]);
      ASSERT_EQ(int(bytes[i].size()), c.counts[i] * layout.pointBytes);
      for (int k = 0; k < c.counts[i]; ++k) {
        const std::vector<std::uint8_t> e = ExpectedPoint(c.software, points[std::size_t(sent + k)]);
        ASSERT_EQ(std::memcmp(&bytes[i][std::size_t(k * layout.pointBytes)], e.data(), e.size()), 0) << k;
      }
      sent += c.counts[i];
    }
  }
}

TEST_F(LVisualizationOutputTest, SendFrameSendsNothingForAProjectorThatIsOff)
{
  Listen({ Group(0, 1), Group(3, 1) });
  m_output.SetSoftware(0);
  const auto image = Image({});
  // Projectors are numbered 0 to 15, so 16 and -1 are just outside on either side.
  m_output.SendFrame(*image, 16);
  m_output.SendFrame(*image, -1);
  m_output.SendFrame(*image, 4); // projectors 5 to 16 start off
  LVisualizationOutput::Settings settings = m_output.GetSettings();
  settings.laserNumbers[0] = 300; // beyond what SetLaserNumber lets through
  // SetSettings stores the laser number as given, so SendFrame itself has to refuse it.
  m_output.SetSettings(settings);
  m_output.SendFrame(*image, 0);
  EXPECT_TRUE(m_receivers.Drain(LayoutOf(0)).empty());

  // An image without points or bitmaps still sends one packet with no points.
  m_output.SendFrame(*image, 3);
  const std::vector<Received> got = m_receivers.Drain(LayoutOf(0));
  CheckFrame(got, LayoutOf(0), 3, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].destination, Group(3, 1));
  EXPECT_EQ(got[0].bytes[67], 0);
}

TEST_F(LVisualizationOutputTest, AnUnknownSoftwareIsServedAsLightConverse)
{
  Listen({ Group(1, 1) });
  m_output.SetSoftware(7);
  const auto image = Image({});
  // Projector 1 starts with laser 1, so the packet goes to Group(1, 1), as it would with software
  // 0.
  m_output.SendFrame(*image, 1);
  const std::vector<Received> got = m_receivers.Drain(LayoutOf(0));
  CheckFrame(got, LayoutOf(0), 1, 1);
}

TEST_F(LVisualizationOutputTest, SendFrameSendsTheScanAndTheBitmapDwells)
{
  Listen({ kLoopback });
  // Software 99 keeps coordinates and colours in full, so the comparison below is exact to the
  // last bit.
  m_output.SetSoftware(99);
  // Projector 5 starts off and would send nothing without a laser number.
  m_output.SetLaserNumber(5, 200);
  std::vector<std::uint32_t> words;
  AddHeader(words, 0x1E0000); // 60000 points per second
  AddMoveColour(words, 1000, -2000, 0x102030, false);
  AddMoveColour(words, -3000, 4000, 0x405060, true);
  AddBitmap(words, 111, -222, 0xA0B0C0, 0);
  const auto image = Image(words);
  m_output.SendFrame(*image, 5);
  const std::vector<Received> got = m_receivers.Drain(LayoutOf(99));
  const std::vector<std::vector<std::uint8_t>> bytes = CheckFrame(got, LayoutOf(99), 200, 1);
  ASSERT_EQ(bytes.size(), 1u);
  // The rate field counts thousands of points per second.
  EXPECT_EQ(got[0].bytes[41], 60);
  // Scan points come first, then the bitmap. Its dwell of 0 units still gives four points at one
  // position: blanked, lit, lit, blanked.
  const std::vector<LScanPoint> expected = {
    Point(1000, -2000, 0x10, 0x20, 0x30, false), Point(-3000, 4000, 0, 0, 0, true),
    Point(111, -222, 0, 0, 0, true),           Point(111, -222, 0xA0, 0xB0, 0xC0, false),
    Point(111, -222, 0xA0, 0xB0, 0xC0, false), Point(111, -222, 0, 0, 0, true),
  };
  std::vector<std::uint8_t> e;
  for (const LScanPoint& p : expected) {
    const std::vector<std::uint8_t> b = ExpectedPoint(99, p);
    e.insert(e.end(), b.begin(), b.end());
  }
  EXPECT_EQ(bytes[0], e);
}

TEST(LVisualizationPointList, BitmapDwellsLastByTheirDuration)
{
  struct Case {
    std::uint32_t units; // of 48 us
    int points;
  };
  const Case cases[] = {
    { 0, 4 },          // blanked, 2 lit, blanked
    { 2, 4 },          // 96 us: still 2 lit
    { 3, 5 },          // 144 us: 3 lit
    { 20834, 1003 },   // just over 1 s: 1001 lit, the most
    { 0xFFFFFF, 1003 },
  };
  // BuildPointList is not told the buffer's size, so the caller must provide room for kMaxPoints.
  std::vector<LScanPoint> buffer(LVisualizationOutput::kMaxPoints);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    std::vector<std::uint32_t> words;
    AddBitmap(words, -5, 6, 0x010203, c.units);
    const auto image = Image(words);
    // Starts at 0 so that the 30 expected below must have been written by the call; the image has
    // no header to set a rate.
    std::uint8_t rate = 0;
    ASSERT_EQ(LVisualizationOutput::BuildPointList(*image, buffer.data(), true, &rate), c.points);
    EXPECT_EQ(rate, 30); // the default scan rate
    EXPECT_EQ(buffer[0].blanked, 1);
    EXPECT_EQ(buffer[std::size_t(c.points - 1)].blanked, 1);
    // All but the first and last point must be lit, at the bitmap's position and in its colour.
    for (int i = 1; i + 1 < c.points; ++i) {
      ASSERT_EQ(buffer[std::size_t(i)].blanked, 0);
      ASSERT_EQ(buffer[std::size_t(i)].blue, 3);
      ASSERT_EQ(buffer[std::size_t(i)].x, -5);
    }
  }

  // The most an image can give fits the buffer: a full scan and twenty of the longest dwells,
  // of which a twenty-first is left out.
  std::vector<std::uint32_t> words;
  for (int i = 0; i < 6000; ++i)
    AddMoveColour(words, i, i, 0xFFFFFF, false);
  for (int i = 0; i < 21; ++i)
    AddBitmap(words, i, i, 0xFFFFFF, 0xFFFFFF);
  const auto image = Image(words);
  // With 1003 points for each of the longest dwells this is 6000 + 20 * 1003 = 26060. The rate
  // pointer may be null.
  EXPECT_EQ(LVisualizationOutput::BuildPointList(*image, buffer.data(), false, nullptr), LVisualizationOutput::kMaxPoints);
}

class LVisualizationSettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    setenv("NZQ_REGISTRY_DIR", m_tree.Path("settings").c_str(), 1);
    // The store is a single instance that keeps what it has loaded, so it must forget that before
    // it reads from the new directory.
    RegistryStore::Instance().ForgetLoaded();
  }
  void TearDown() override
  {
    // Forgets this test's values, so that the next test does not find them in memory.
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }

  TempTree m_tree;
};

TEST_F(LVisualizationSettingsTest, StartsWithFourProjectorsAndReadsWhatIsValid)
{
  {
    LVisualizationOutput fresh;
    const LVisualizationOutput::Settings initial;
    // With an empty registry, loading must leave the default settings unchanged.
    EXPECT_TRUE(fresh.GetSettings() == initial);
    EXPECT_FALSE(fresh.IsEnabled());
    EXPECT_EQ(fresh.GetSoftware(), 0);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(fresh.GetLaserNumber(i), i < 4 ? i : -1);
  }
  {
    // A projector's value is its laser number plus 1, with 0 for off, and the names count from 1:
    // "Projector 5" = 11 sets index 4 to laser 10. The inner scope closes the key before the
    // settings are read.
    LRegistryKey key("Nzq Creator\\Visualization", true);
    key.WriteInt("Enable", 5);
    key.WriteInt("Software", 99);
    key.WriteInt("Projector 1", 256); // laser 255
    key.WriteInt("Projector 3", 0);   // off
    key.WriteInt("Projector 5", 11);  // laser 10
    key.WriteInt("Projector 6", 257); // out of range: off
    key.WriteInt("Projector 7", -1);
    key.WriteString("Projector 2", "7"); // not a 4-byte value: ignored
  }
  LVisualizationOutput output;
  EXPECT_TRUE(output.IsEnabled());
  EXPECT_EQ(output.GetSoftware(), 99);
  // Index 1 keeps its default because the string was ignored, and index 3 because nothing was
  // written for it.
  const int expected[16] = { 255, 1, -1, 3, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(output.GetLaserNumber(i), expected[i]) << i;

  // An unknown program keeps the one set before.
  LRegistryKey("Nzq Creator\\Visualization", true).WriteInt("Software", 7);
  output.LoadSettings();
  EXPECT_EQ(output.GetSoftware(), 99);
}

TEST_F(LVisualizationSettingsTest, SaveWritesAllValuesAndLoadsBack)
{
  LVisualizationOutput output(LVisualizationOutput::NoRegistry {});
  output.SetEnabled(true);
  output.SetSoftware(3);
  // Gives numbers unlike the defaults, with every third projector off: index 1 gets laser 14,
  // index 14 gets laser 1 and index 15 is off.
  for (int i = 0; i < 16; ++i)
    output.SetLaserNumber(i, i % 3 == 0 ? -1 : 15 - i);
  output.SaveSettings();

  LRegistryKey key("Nzq Creator\\Visualization", false);
  std::uint32_t value = 0;
  ASSERT_TRUE(key.ReadDword("Enable", value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(key.ReadDword("Software", value));
  EXPECT_EQ(value, 3u);
  ASSERT_TRUE(key.ReadDword("Projector 16", value));
  EXPECT_EQ(value, 0u); // off
  ASSERT_TRUE(key.ReadDword("Projector 2", value));
  EXPECT_EQ(value, 15u); // laser 14

  // Makes the new object read what was saved and not what the store still holds in memory.
  RegistryStore::Instance().ForgetLoaded();
  LVisualizationOutput reloaded;
  EXPECT_TRUE(reloaded.GetSettings() == output.GetSettings());
}

TEST_F(LVisualizationSettingsTest, EditSettingsSavesOnOkAndRestoresOnCancel)
{
  LVisualizationOutput output;
  const LVisualizationOutput::Settings before = output.GetSettings();
  // Edits through the setter and through the field pointers, which write straight into the
  // output's settings; a cancel has to undo both kinds.
  auto change = [](LVisualizationOutput& o) {
    o.SetEnabled(true);
    *o.SoftwareField() = 2;
    o.LaserNumberFields()[9] = 42;
  };
  // The callback stands in for the dialog: its result is the answer, false for cancel and true for
  // OK, and EditSettings returns the same.
  EXPECT_FALSE(output.EditSettings([&](LVisualizationOutput& o) {
    change(o);
    return false;
  }));
  EXPECT_TRUE(output.GetSettings() == before);
  RegistryStore::Instance().ForgetLoaded();
  EXPECT_TRUE(LVisualizationOutput().GetSettings() == before); // nothing saved

  EXPECT_TRUE(output.EditSettings([&](LVisualizationOutput& o) {
    change(o);
    return true;
  }));
  EXPECT_EQ(output.GetLaserNumber(9), 42);
  RegistryStore::Instance().ForgetLoaded();
  EXPECT_TRUE(LVisualizationOutput().GetSettings() == output.GetSettings());

  // This program has no window layer, so nothing installed the dialog: nobody is asked.
  const LVisualizationOutput::Settings saved = output.GetSettings();
  // Without a callback or an installed dialog the result is the same as a cancel, and the settings
  // stay as they are.
  EXPECT_FALSE(output.EditSettings());
  EXPECT_TRUE(output.GetSettings() == saved);
}

} // namespace
