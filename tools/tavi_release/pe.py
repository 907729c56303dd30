"""Just enough of the PE format to tell the WebView2 SDK's loader from a stand-in: the machine,
the DLL flag, the exported names and whether an Authenticode signature is attached."""

import struct

MACHINE_X64 = 0x8664
CHARACTERISTIC_DLL = 0x2000
OPTIONAL_MAGIC_PE32_PLUS = 0x20B
EXPORT_DIRECTORY, SECURITY_DIRECTORY = 0, 4


class NotPe(Exception):
    pass


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotPe("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotPe("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        if self.magic != OPTIONAL_MAGIC_PE32_PLUS:
            raise NotPe("not a 64-bit image")
        directories = optional + 112
        count = struct.unpack_from("<I", data, optional + 108)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, virtual_size, address, raw_size, raw_pointer = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((address, max(virtual_size, raw_size), raw_pointer))

    @property
    def is_x64_dll(self):
        return self.machine == MACHINE_X64 and bool(self.characteristics & CHARACTERISTIC_DLL)

    @property
    def is_signed(self):
        # The security directory holds the attached certificates (a file offset, not an address).
        return len(self.directories) > SECURITY_DIRECTORY and self.directories[SECURITY_DIRECTORY][1] > 0

    def offset(self, address):
        for start, size, raw in self.sections:
            if start <= address < start + size:
                return raw + address - start
        raise NotPe("address outside every section")

    def exported_names(self):
        if len(self.directories) <= EXPORT_DIRECTORY or self.directories[EXPORT_DIRECTORY][1] == 0:
            return []
        table = self.offset(self.directories[EXPORT_DIRECTORY][0])
        # IMAGE_EXPORT_DIRECTORY: NumberOfNames at 24, AddressOfNames at 32.
        count, = struct.unpack_from("<I", self.data, table + 24)
        names, = struct.unpack_from("<I", self.data, table + 32)
        result = []
        for i in range(count):
            name_address = struct.unpack_from("<I", self.data, self.offset(names) + 4 * i)[0]
            start = self.offset(name_address)
            result.append(self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace"))
        return result
