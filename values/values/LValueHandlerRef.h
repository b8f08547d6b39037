#pragma once
// LValueHandlerRef: the common interface of the handler references, which name a value handler by
// its registry path and resolve it lazily: the first time it is needed, a reference asks the node
// at its path which handler answers there and from then on talks to that handler directly. When
// the handler goes away the reference forgets it and resolves the path again on its next use.
// Until a handler is found, reads see the dummy handler's empty value.
//
// The resolved handler is a plain link that the handler's destructor clears (through the
// disconnect it causes); a reference never holds a handler that no longer exists.

class LValueHandler;

class LValueHandlerRef {
public:
  virtual ~LValueHandlerRef() = default;
  // Resolves the handler; true when one is resolved afterwards.
  virtual bool Connect() = 0;

  // The resolved handler, resolving it first when needed, or the dummy handler when there is
  // none. Never null.
  LValueHandler* GetHandler();
  // The resolved handler without resolving; null while unresolved.
  LValueHandler* GetResolvedHandler() const { return m_handler; }

protected:
  // Not owned.
  LValueHandler* m_handler { nullptr };
};
