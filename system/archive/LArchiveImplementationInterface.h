#pragma once
// The byte source and sink under every archive. A derived archive (file, memory, enciphering
// layer, socket) supplies the bytes; LArchiveBase buffers them and encodes values on top.

class LArchiveImplementationInterface {
public:
  virtual ~LArchiveImplementationInterface() = default;

  // Reads at least min and at most max bytes into destination and returns the count. Fewer
  // than min only at the end of the data or on an error, which the implementation records.
  virtual int UnbufferedReadRaw(void* destination, int min, int max) = 0;
  // Passes over at least min and at most max bytes; returns the count.
  virtual int UnbufferedSkipRaw(int min, int max) = 0;
  // Writes the bytes; returns the count written.
  virtual int UnbufferedWriteRaw(const void* source, int length) = 0;
  // Ends the use of the archive; true when no error is held.
  virtual bool Close(bool force) = 0;
  // Total size of the data in bytes.
  virtual int GetSize() = 0;
  virtual bool IsSeekable() = 0;
  // Moves the logical position by delta bytes and returns the new position.
  virtual int SeekRel(int delta) = 0;
};
