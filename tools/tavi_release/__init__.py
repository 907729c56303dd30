"""Making releases and packages of a built Tavi tree: the release folder with its manifest.txt
(tools/make-release), the Debian package, the portable zip and the Windows installer
(tools/make-package). Standard library only."""
