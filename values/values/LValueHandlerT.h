#pragma once
// LValueHandlerT<T>: the concrete value handler embedding a value of type T (LValueInt,
// LValueDoubleFmt1 or LValueString). During a transaction it keeps a working copy of the value
// in a reference-counted block; the commit copies it into the embedded value in one step.

#include "system/defines/amem/AMem.h"
#include "values/values/LValueHandler.h"

template <typename T> class LValueHandlerT : public LValueHandler {
public:
  // Copies the value into the embedded one; no working copy.
  explicit LValueHandlerT(const T& value) : LValueHandler(nullptr), m_embedded(value) { AttachValue(&m_embedded); }
  // Releases the working copy before the embedded value goes; the base part then disconnects.
  ~LValueHandlerT() override { LValueHandlerT::DropBackup(); }

  bool SaveBackup() override
  {
    AMem<T> copy;
    // One default-constructed T whose block runs its destructor when the last handle goes.
    T* working = copy.Alloc(1);
    if (!working)
      return false;
    *working = m_embedded;
    // An existing working copy is released by the new one.
    m_backup = std::move(copy);
    EditCopy(working);
    return true;
  }

  bool RestoreBackup() override
  {
    if (m_backup.IsNull())
      return false;
    m_embedded = *m_backup;
    return DropBackup();
  }

  bool DropBackup() override
  {
    // Edit points back at the live value before the copy goes.
    EditLiveValue();
    m_backup.Clear();
    return true;
  }

  // The live value.
  const T& Value() const { return m_embedded; }
  // The working copy during a transaction, else the live value.
  const T& Edit() const { return m_backup.IsNull() ? m_embedded : *m_backup; }

private:
  T m_embedded;
  AMem<T> m_backup;
};
