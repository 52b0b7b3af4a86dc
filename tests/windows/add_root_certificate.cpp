// Test helper: adds the certificates of the PEM files named on the command
// line to the current user's system store "ROOT", so that WinHTTP trusts the
// test CA of the fake service. Exit status 0 when all went in.
// Nothing is ever deleted: under wine a certificate deleted from this store
// is not trusted again when added back. Each test run makes a CA of its own,
// so a wine prefix kept for many runs gathers them; .ci/windows takes a
// fresh prefix each time.
// On real Windows adding to this store asks the user to confirm in a dialog;
// under wine it does not, which is where the tests run.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

HCERTSTORE openRoot() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

// The certificate of the PEM file at `path`, or null.
PCCERT_CONTEXT readCertificate(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string pem = text.str();
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &size, nullptr, nullptr);
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    PCCERT_CONTEXT certificate = readCertificate(argv[i]);
    if (!certificate) {
      std::fprintf(stderr, "add_root_certificate: %s: not a PEM certificate\n", argv[i]);
      status = 1;
      continue;
    }
    HCERTSTORE store = openRoot();
    if (!store || !CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_USE_EXISTING,
                                                    nullptr)) {
      std::fprintf(stderr, "add_root_certificate: %s: error %lu\n", argv[i], GetLastError());
      status = 1;
    }
    if (store) CertCloseStore(store, 0);
    CertFreeCertificateContext(certificate);
  }
  return status;
}
