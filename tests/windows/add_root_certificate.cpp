// Test helper: adds the certificates of the PEM files named on the command
// line to the current user's system store "ROOT", so that WinHTTP trusts the
// test CA of the fake service. Exit status 0 when all went in.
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

int main(int argc, char** argv) {
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (!store) {
    std::fprintf(stderr, "add_root_certificate: cannot open ROOT: error %lu\n", GetLastError());
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string pem = text.str();
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      std::fprintf(stderr, "add_root_certificate: %s: not a PEM certificate\n", argv[i]);
      status = 1;
      continue;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                          der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr)) {
      std::fprintf(stderr, "add_root_certificate: %s: error %lu\n", argv[i], GetLastError());
      status = 1;
    }
  }
  CertCloseStore(store, 0);
  return status;
}
