#include "tests/support/test_certificates.h"

#include <cstdlib>
#include <fstream>

namespace lunvek::testing {

bool make_test_certificates(const std::string& directory) {
    const std::string d = directory + "/";
    std::ofstream(d + "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string commands =
        "cd '" + d + "' && openssl req -x509" + key + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA'" +
        " && openssl req" + key + "-keyout server.key -out server.csr -subj '/CN=127.0.0.1'" +
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2" +
        " -extfile server.ext -out server.pem";
    return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace lunvek::testing
