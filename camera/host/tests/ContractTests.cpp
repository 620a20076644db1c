#include <gtest/gtest.h>

#include <string>

#include "EventContracts.h"
#include "FrameContainers.h"
#include "host/Tracker.h"

using namespace QRN8;

TEST(ContractKeys, AreTheMangledNamesModulesAskFor) {
    const struct {
        const char* expected;
        const char* key;
    } cases[] = {
        {"N4QRN89IContractE", contractKey<IContract>()},
        {"N4QRN812IDestroyableE", contractKey<IDestroyable>()},
        {"N4QRN813ISyncAdjusterE", contractKey<ISyncAdjuster>()},
        {"N4QRN87ILoggerE", contractKey<ILogger>()},
        {"N4QRN86PLUGIN16IServiceProviderE", contractKey<PLUGIN::IServiceProvider>()},
        {"N4QRN86PLUGIN13IPluginModuleE", contractKey<PLUGIN::IPluginModule>()},
        {"N4QRN89Analytics7IModuleE", contractKey<Analytics::IModule>()},
        {"N4QRN89Analytics9IDetectorE", contractKey<Analytics::IDetector>()},
        {"N4QRN89Analytics14IMediaReceiverE", contractKey<Analytics::IMediaReceiver>()},
        {"N4QRN89Analytics19IVisualSyncAdjusterE", contractKey<Analytics::IVisualSyncAdjuster>()},
        {"N4QRN89Analytics17IAdvisingDetectorE", contractKey<Analytics::IAdvisingDetector>()},
        {"N4QRN89Analytics13IEventFactoryE", contractKey<Analytics::IEventFactory>()},
        {"N4QRN89Analytics24ITargetEnumeratorFactoryE", contractKey<Analytics::ITargetEnumeratorFactory>()},
        {"N4QRN89Framework23VideoConverterContainerE", contractKey<Framework::VideoConverterContainer>()},
        {"N4QRN89Framework19MultimediaContainerE", contractKey<Framework::MultimediaContainer>()},
        {"N4QRN83MFF17IMultimediaBufferE", contractKey<MFF::IMultimediaBuffer>()},
        {"N4QRN83MFF23IMultimediaFrameFactoryE", contractKey<MFF::IMultimediaFrameFactory>()},
        {"N4QRN810Statistics5ISinkE", contractKey<Statistics::ISink>()},
        {"N4QRN812IEventRaiserE", contractKey<IEventRaiser>()},
        {"N4QRN89Analytics20IDetectorEventRaiserE", contractKey<Analytics::IDetectorEventRaiser>()},
        {"N4QRN89Analytics18IEventArgsAdjusterE", contractKey<Analytics::IEventArgsAdjuster>()},
        {"N4QRN817IPropertiesGetterE", contractKey<IPropertiesGetter>()},
        {"N4QRN89Analytics7ITargetE", contractKey<Analytics::ITarget>()},
        {"N4QRN89Analytics15ITargetAdjusterE", contractKey<Analytics::ITargetAdjuster>()},
        {"N4QRN89Analytics17ITargetEnumeratorE", contractKey<Analytics::ITargetEnumerator>()},
        {"N4QRN89Analytics25ITargetEnumeratorAdjusterE", contractKey<Analytics::ITargetEnumeratorAdjuster>()},
        {"N4QRN810IRectangleE", contractKey<IRectangle>()},
        {"N4QRN89IPolylineE", contractKey<IPolyline>()},
        {"N4QRN85IMaskE", contractKey<IMask>()},
        {"N4QRN820IRectangleEnumeratorE", contractKey<IRectangleEnumerator>()},
        {"N4QRN819IPolylineEnumeratorE", contractKey<IPolylineEnumerator>()},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.expected, c.key);
}

TEST(FrameContainers, AnswerTheirOwnKeysOnly) {
    Framework::MultimediaContainer container(nullptr, "BGRP", 2);
    EXPECT_EQ(&container, container.QueryContract("N4QRN89Framework19MultimediaContainerE"));
    EXPECT_EQ(&container, container.QueryContract("N4QRN83MFF17IMultimediaBufferE"));
    EXPECT_EQ(nullptr, container.QueryContract("N4QRN86PLUGIN16IServiceProviderE"));
    EXPECT_EQ(nullptr, container.QueryContract(nullptr));
    EXPECT_STREQ("BGRP", container.GetFormatName());
    EXPECT_EQ(2, container.GetBufferType());

    Framework::VideoConverterContainer converter(nullptr);
    EXPECT_EQ(&converter, converter.QueryContract("N4QRN89Framework23VideoConverterContainerE"));
    EXPECT_EQ(nullptr, converter.QueryContract("N4QRN89Framework19MultimediaContainerE"));
    // The module reads the members right after the interface pointer.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(sizeof(void*)),
              reinterpret_cast<char*>(&converter.converter) - reinterpret_cast<char*>(&converter));
}
