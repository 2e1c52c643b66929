"""The wheel's platform. A wheel that carries the SDK's libraries inside the package is
a platform wheel, py3-none-<platform>: CAMSDK_WHEEL_PLATFORM names the platform
(linux_x86_64, win_amd64). Without it the package builds as pure Python, which finds the
libraries in $CAMSDK_LIBRARY_DIR or a directory it is given."""
import os

from setuptools import setup
from setuptools.dist import Distribution

PLATFORM = os.environ.get("CAMSDK_WHEEL_PLATFORM")
commands = {}
distribution = Distribution
if PLATFORM:
    class PlatformDistribution(Distribution):
        def has_ext_modules(self):  # the package goes to the wheel's root, not purelib
            return True

    distribution = PlatformDistribution
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False  # the libraries are the platform's

        def get_tag(self):
            return "py3", "none", PLATFORM

    commands["bdist_wheel"] = PlatformWheel

setup(cmdclass=commands, distclass=distribution)
