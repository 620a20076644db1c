// gSOAP's digest plug-in makes client and server nonces from a static counter
// that it updates without a lock. Contexts used on several threads route the
// header lines that make a nonce through one process-wide lock.
#pragma once

struct soap;

// Call right after registering the digest plug-in on the context.
void serialiseDigestHeaders(::soap* context);
